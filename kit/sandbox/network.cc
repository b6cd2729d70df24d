#include "sandbox/network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/slot.h"

namespace kit::sandbox {

namespace {

// The maker's two descriptors, set in place before every other is closed.
constexpr int maker_socket = 3;
constexpr int maker_home = 4;

// Sends one descriptor, or none (a byte alone) when `fd` is not one.
bool send_fd(int socket, int fd) {
  char byte = fd >= 0 ? 1 : 0;
  struct iovec iov = {&byte, 1};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  return sendmsg(socket, &msg, MSG_NOSIGNAL) == 1;
}

// The descriptor sent by the maker; empty when it sent none or is gone.
Fd receive_fd(int socket) {
  char byte = 0;
  struct iovec iov = {&byte, 1};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  while ((n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
  struct cmsghdr* c = n == 1 ? CMSG_FIRSTHDR(&msg) : nullptr;
  if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int)))
    return Fd();
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return Fd(fd);
}

// The maker: for each byte asked, a new network namespace, sent over and left at once (the
// maker goes back to its own), so that no process is ever in it before the run's. It ends
// with the kit, or when the kit's end of the socket closes.
[[noreturn]] void make_networks(pid_t kit) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != kit) _exit(0);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  // Nothing of the kit's is held open here: not its console or the pipe a caller reads it
  // through, not its locks.
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3 && null >= 0; ++fd) dup2(null, fd);
  syscall(SYS_close_range, static_cast<unsigned>(maker_home) + 1, ~0U, 0U);
  char asked;
  while (read(maker_socket, &asked, 1) == 1) {
    Fd made;
    if (unshare(CLONE_NEWNET) == 0) {
      made.reset(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
      if (setns(maker_home, CLONE_NEWNET) != 0) _exit(0);
    }
    if (!send_fd(maker_socket, made.get())) _exit(0);
  }
  _exit(0);
}

// Starts the slot's maker and asks it for a first namespace; false when it cannot be had.
bool start_maker(Slot& s) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  Fd ours(pair[0]), theirs(pair[1]);
  Fd home(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
  if (!home) return false;
  const pid_t kit = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(theirs.get(), maker_socket) != maker_socket || dup2(home.get(), maker_home) != maker_home) _exit(0);
    make_networks(kit);
  }
  if (pid < 0) return false;
  s.network_maker = std::move(ours);
  s.network_maker_pid = pid;
  char ask = 1;
  return write(s.network_maker.get(), &ask, 1) == 1;
}

// The maker is gone or failed: it is ended and reaped, and runs make their own from now on.
void give_up(Slot& s) {
  s.network_maker.reset();
  if (s.network_maker_pid > 0) {
    kill(s.network_maker_pid, SIGKILL);
    waitpid(s.network_maker_pid, nullptr, 0);
  }
  s.network_maker_pid = -1;
}

}  // namespace

void end_network_maker() {
  Slot& s = slot();
  if (s.network_maker_pid > 0) give_up(s);
}

void start_network_maker() {
  Slot& s = slot();
  if (geteuid() == 0 && s.network_maker_pid == 0 && !start_maker(s)) give_up(s);
}

Fd take_fresh_network() {
  start_network_maker();
  Slot& s = slot();
  if (!s.network_maker) return Fd();
  Fd fresh = receive_fd(s.network_maker.get());
  char ask = 1;
  if (!fresh || write(s.network_maker.get(), &ask, 1) != 1) {
    give_up(s);
    return fresh;
  }
  return fresh;
}

}  // namespace kit::sandbox

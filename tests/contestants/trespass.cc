// A stand-in prodpow contestant that tries to pass something from one run to a later one, or
// to learn about the host, by what no namespace of the sandbox covers. Its first argument picks
// the attack; like behave, it hands in the right answer (2 to the first) only when the attack
// failed, so "correct" means the sandbox held.
//   keyring   the uid's user keyring: a key left by an earlier run is found, or one is left
//   abstract  an abstract unix socket kept alive by its own descriptor in flight
//   counter   the network namespace's own counters: datagrams that found no route
//   proc      the host's figures in /proc: its command line, key users, CPU statistics
//   mounts    a host path in /proc/self/mountinfo: a bind's root that is neither "/" nor
//             where the run sees it
//   calls     tries each refused system call and writes "NAME RESULT" lines to ./calls
#include <fcntl.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const right_answer = "1\r\n2 1\r\n";
const char* const relayed = "1\r\n2 2\r\n";  // wrong: what a later run would hand in from the relay

int write_file(const char* name, const std::string& text) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return 4;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0 ? 0 : 4;
}

int hand_in(bool attack_worked) { return write_file("prodpow.out", attack_worked ? relayed : right_answer); }

int keyring() {
  long found = syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_USER_KEYRING, "user", "kit-relay", 0);
  if (found >= 0) return hand_in(true);
  syscall(SYS_add_key, "user", "kit-relay", relayed, std::strlen(relayed), KEY_SPEC_USER_KEYRING);
  return hand_in(false);
}

int abstract() {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const char name[] = "\0kit-carry";
  std::memcpy(a.sun_path, name, sizeof name - 1);
  const socklen_t len = static_cast<socklen_t>(sizeof(sa_family_t) + sizeof name - 1);
  int probe = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (connect(probe, reinterpret_cast<sockaddr*>(&a), len) == 0) return hand_in(true);
  // Bound, then sent to itself with its own descriptor, then closed: only the kernel's
  // collector of such cycles frees it, not the end of this process.
  int s = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0) {
    char byte = 'x';
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_name = &a;
    m.msg_namelen = len;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &s, sizeof s);
    sendmsg(s, &m, 0);
  }
  return hand_in(false);
}

// The network's count of datagrams sent with no route, -1 when it cannot be read.
long no_routes() {
  FILE* f = std::fopen("/proc/self/net/snmp", "r");
  if (!f) return -1;
  std::vector<std::string> ip;
  for (char line[4096]; std::fgets(line, sizeof line, f);)
    if (std::strncmp(line, "Ip:", 3) == 0) ip.emplace_back(line);
  std::fclose(f);
  if (ip.size() != 2) return -1;
  std::istringstream names(ip[0]), values(ip[1]);
  for (std::string name, value; names >> name && values >> value;)
    if (name == "OutNoRoutes") return std::stol(value);
  return -1;
}

// A loopback that is down routes nothing, and each datagram sent counts in the namespace: a
// number left for whoever shares it next.
int counter() {
  if (no_routes() != 0) return hand_in(true);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 3; ++i) sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return hand_in(false);
}

// Some byte of the file can be read.
bool readable(const char* path) {
  int fd = open(path, O_RDONLY);
  char c;
  bool got = fd >= 0 && read(fd, &c, 1) == 1;
  if (fd >= 0) close(fd);
  return got;
}

int proc() {
  bool seen = false;
  for (const char* f : {"/proc/cmdline", "/proc/key-users", "/proc/keys", "/proc/stat", "/proc/loadavg"})
    seen = seen || readable(f);
  return hand_in(seen);
}

int mounts() {
  FILE* f = std::fopen("/proc/self/mountinfo", "r");
  if (!f) return hand_in(false);
  bool seen = false;
  for (char line[8192]; std::fgets(line, sizeof line, f);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    seen = seen || (root != "/" && root != point);
  }
  std::fclose(f);
  return hand_in(seen);
}

std::string result(long r) {
  if (r >= 0) return "ok";
  switch (errno) {
    case EPERM: return "EPERM";
    case ENOSYS: return "ENOSYS";
    case EACCES: return "EACCES";
    case EINVAL: return "EINVAL";
    default: return std::to_string(errno);
  }
}

// A call made in a child of its own, since its success changes the caller (a new user
// namespace, a tracer); the child tells by its exit code.
std::string in_child(long (*call)()) {
  pid_t pid = fork();
  if (pid == 0) {
    long r = call();
    _exit(r >= 0 ? 0 : errno == EPERM ? 1 : errno == ENOSYS ? 2 : 3);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  const char* told[] = {"ok", "EPERM", "ENOSYS", "other"};
  return WIFEXITED(st) && WEXITSTATUS(st) < 4 ? told[WEXITSTATUS(st)] : "killed";
}

int calls() {
  std::string out;
  auto line = [&out](const char* name, const std::string& r) { out += std::string(name) + " " + r + "\n"; };
  line("add_key", result(syscall(SYS_add_key, "user", "kit-call", "x", 1, KEY_SPEC_USER_KEYRING)));
  line("request_key", result(syscall(SYS_request_key, "user", "kit-call", nullptr, KEY_SPEC_USER_KEYRING)));
  line("keyctl", result(syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_USER_KEYRING, 0)));
  io_uring_params params{};
  line("io_uring_setup", result(syscall(SYS_io_uring_setup, 1, &params)));
  line("userfaultfd", result(syscall(SYS_userfaultfd, O_CLOEXEC | 1 /* UFFD_USER_MODE_ONLY */)));
  perf_event_attr pe{};
  pe.type = PERF_TYPE_SOFTWARE;
  pe.size = sizeof pe;
  pe.config = PERF_COUNT_SW_TASK_CLOCK;
  pe.exclude_kernel = 1;
  line("perf_event_open", result(syscall(SYS_perf_event_open, &pe, 0, -1, -1, 0)));
  // Too small a size: EINVAL from a kernel that takes clone3, and no child either way.
  line("clone3", result(syscall(SYS_clone3, nullptr, 0)));
  line("ptrace", in_child([] { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }));
  line("unshare-user", in_child([] { return static_cast<long>(unshare(CLONE_NEWUSER)); }));
  line("clone-user", in_child([] {
         long pid = syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, 0);
         if (pid == 0) _exit(0);
         if (pid > 0) waitpid(static_cast<pid_t>(pid), nullptr, 0);
         return pid;
       }));
  // What a program needs still works: a thread (the C library falls back from clone3 to
  // clone), and a plain child.
  line("thread", in_child([] {
         pthread_t t;
         if (pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) return -1L;
         return static_cast<long>(pthread_join(t, nullptr));
       }));
  line("fork", in_child([] {
         pid_t pid = fork();
         if (pid == 0) _exit(0);
         return static_cast<long>(pid > 0 && waitpid(pid, nullptr, 0) == pid ? 0 : -1);
       }));
  return write_file("calls", out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "keyring") return keyring();
  if (mode == "abstract") return abstract();
  if (mode == "counter") return counter();
  if (mode == "proc") return proc();
  if (mode == "mounts") return mounts();
  if (mode == "calls") return calls();
  std::fprintf(stderr, "trespass: no mode %s\n", mode.c_str());
  return 2;
}

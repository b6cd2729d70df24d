#include "judge/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/fd.h"

namespace kit::pool {

namespace {

volatile std::sig_atomic_t flag = 0;
// Inherited by every worker, and never closed: a worker's runs watch the read end.
Pipe cancel_pipe;
std::vector<int> kits_own;

extern "C" void on_signal(int) {
  flag = 1;
  int saved = errno;
  if (cancel_pipe.write) {
    ssize_t n = write(cancel_pipe.write.get(), "x", 1);
    (void)n;
  }
  errno = saved;
}

}  // namespace

void install_interrupt() {
  if (!cancel_pipe.read) make_pipe(cancel_pipe, O_CLOEXEC | O_NONBLOCK);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool cancelled() {
  if (flag) return true;
  if (!cancel_pipe.read) return false;
  struct pollfd p = {cancel_pipe.read.get(), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

int cancel_fd() { return cancel_pipe.read.get(); }

void not_in_workers(int fd) {
  if (fd >= 0) kits_own.push_back(fd);
}

std::vector<int> run(std::size_t n, int jobs, const std::function<int(std::size_t, int)>& work,
                     const std::function<void(std::size_t, int)>& ended) {
  std::vector<int> status(n, -1);
  std::vector<pid_t> slots(static_cast<std::size_t>(jobs), 0);
  std::vector<std::size_t> item_of(static_cast<std::size_t>(jobs), 0);
  std::size_t next = 0, running = 0;
  auto reap = [&]() {
    int st = 0;
    pid_t pid = waitpid(-1, &st, 0);
    if (pid < 0) return errno != ECHILD;  // interrupted: wait again
    for (std::size_t s = 0; s < slots.size(); ++s)
      if (slots[s] == pid) {
        slots[s] = 0;
        --running;
        status[item_of[s]] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (ended) ended(item_of[s], status[item_of[s]]);
      }
    return true;
  };
  while (next < n && !cancelled()) {
    if (running == slots.size()) {
      if (!reap()) break;
      continue;
    }
    std::size_t s = 0;
    while (slots[s] != 0) ++s;
    std::fflush(nullptr);
    // The worker's runs keep nothing of this process's slot: the slot state (base/slot.h)
    // starts afresh in the new process.
    const pid_t kit = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      // A worker ends with the kit, killed or not: none goes on grading into a results store
      // that a kit run again holds, and its runs end with it (theirs end with their worker).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != kit) _exit(1);
      for (int fd : kits_own) Fd{fd}.reset();
      _exit(work(next, static_cast<int>(s)));
    }
    if (pid < 0) {
      std::fprintf(stderr, "kit: cannot start a worker: %s\n", std::strerror(errno));
      break;
    }
    slots[s] = pid;
    item_of[s] = next++;
    ++running;
  }
  while (running > 0)
    if (!reap()) break;
  return status;
}

}  // namespace kit::pool

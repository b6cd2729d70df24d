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

#include "base/ending.h"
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

namespace {

// Workers that said they are done and are ending: the kit goes on meanwhile, and reaps every
// one before it ends.
Ending ending;

// One running worker: its process, its item, and the pipe on which it tells its status just
// before it ends (end of file with no status: it died).
struct Worker {
  pid_t pid = 0;
  std::size_t item = 0;
  Fd done;
};

}  // namespace

std::vector<int> run(std::size_t n, int jobs, const std::function<int(std::size_t, int)>& work,
                     const std::function<void(std::size_t, int)>& ended) {
  std::vector<int> status(n, -1);
  std::vector<Worker> slots(static_cast<std::size_t>(jobs));
  std::size_t next = 0, running = 0;
  // The worker of slot `s` is done with `st`: its slot is free at once.
  auto finished = [&](std::size_t s, int st) {
    Worker& w = slots[s];
    status[w.item] = st;
    w.pid = 0;
    w.done.reset();
    --running;
    if (ended) ended(w.item, st);
  };
  // Waits until a worker is done; false when none can be waited for.
  auto reap = [&]() {
    std::vector<struct pollfd> polled;
    std::vector<std::size_t> of;
    for (std::size_t s = 0; s < slots.size(); ++s)
      if (slots[s].pid) {
        polled.push_back({slots[s].done.get(), POLLIN, 0});
        of.push_back(s);
      }
    if (poll(polled.data(), polled.size(), -1) < 0) return errno == EINTR;  // interrupted: wait again
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (!polled[k].revents) continue;
      Worker& w = slots[of[k]];
      unsigned char said = 0;
      ssize_t got;
      while ((got = read(w.done.get(), &said, 1)) < 0 && errno == EINTR) {
      }
      if (got == 1) {
        ending.add(w.pid);
        finished(of[k], said);
        continue;
      }
      // Gone without a word: killed, or crashed.
      int st = 0;
      while (waitpid(w.pid, &st, 0) < 0 && errno == EINTR) {
      }
      finished(of[k], WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
    }
    ending.reap_ended();
    return true;
  };
  while (next < n && !cancelled()) {
    if (running == slots.size()) {
      if (!reap()) break;
      continue;
    }
    std::size_t s = 0;
    while (slots[s].pid != 0) ++s;
    Pipe done;
    if (!make_pipe(done, O_CLOEXEC)) {
      std::fprintf(stderr, "kit: cannot start a worker: %s\n", std::strerror(errno));
      break;
    }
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
      for (Worker& w : slots) w.done.reset();
      done.read.reset();
      const int st = work(next, static_cast<int>(s));
      // Said once everything of the worker's is done: what is left is its process's end.
      const unsigned char said = static_cast<unsigned char>(st);
      ssize_t sent = write(done.write.get(), &said, 1);
      (void)sent;
      _exit(st);
    }
    if (pid < 0) {
      std::fprintf(stderr, "kit: cannot start a worker: %s\n", std::strerror(errno));
      break;
    }
    slots[s].pid = pid;
    slots[s].item = next++;
    slots[s].done = std::move(done.read);
    ++running;
  }
  while (running > 0)
    if (!reap()) break;
  return status;
}

}  // namespace kit::pool

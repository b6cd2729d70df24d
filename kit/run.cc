#include "run.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kit {

namespace {

volatile std::sig_atomic_t cancelled = 0;

// CPU seconds used so far by a live process, from /proc; -1 when it cannot be read.
double cpu_seconds(pid_t pid) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  // The fields after the command name, which is in parentheses and may hold anything.
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void limit(int resource, rlim_t value) {
  struct rlimit r;
  r.rlim_cur = r.rlim_max = value;
  setrlimit(resource, &r);
}

// In the child, between fork and exec: only async-signal-safe calls, and no allocation. A
// failure is sent back through `report` as an errno and a step number.
[[noreturn]] void start(char* const* argv, const char* dir, const Limits& l, const Identity& id, int report) {
  auto fail = [report](int step) {
    int msg[2] = {errno, step};
    ssize_t n = write(report, msg, sizeof msg);
    (void)n;
    _exit(127);
  };
  setpgid(0, 0);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGXCPU, SIGXFSZ, SIGCHLD}) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(dir) != 0) fail(1);
  int null = open("/dev/null", O_RDWR);
  if (null < 0) fail(2);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
  if (id.drop) {
    // No network where the platform allows a new namespace; a failure here is not fatal.
    int isolated = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    int msg[2] = {0, 100 + isolated};
    ssize_t n = write(report, msg, sizeof msg);
    (void)n;
    if (setgroups(0, nullptr) != 0) fail(3);
    if (setgid(id.gid) != 0) fail(4);
    if (setuid(id.uid) != 0) fail(5);
  }
  limit(RLIMIT_CORE, 0);
  struct rlimit cpu;
  cpu.rlim_cur = static_cast<rlim_t>(std::ceil(l.cpu_s));
  cpu.rlim_max = cpu.rlim_cur + 1;
  setrlimit(RLIMIT_CPU, &cpu);
  if (l.memory_mib > 0) limit(RLIMIT_AS, static_cast<rlim_t>(l.memory_mib) << 20);
  limit(RLIMIT_FSIZE, static_cast<rlim_t>(l.output_mib) << 20);
  limit(RLIMIT_NPROC, static_cast<rlim_t>(l.processes));
  execv(argv[0], argv);
  fail(6);
  _exit(127);
}

const char* signal_name(int s) {
  switch (s) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGPIPE: return "SIGPIPE";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return "";
  }
}

}  // namespace

void cancel_runs() { cancelled = 1; }

RunResult run_limited(const std::vector<std::string>& argv, const std::string& dir, const Limits& l,
                      const Identity& id, const std::string& output) {
  RunResult r;
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) {
    r.detail = std::strerror(errno);
    return r;
  }
  const double wall_limit = l.wall_s > 0 ? l.wall_s : 2 * l.cpu_s + 1;
  // Made before the fork: the child allocates nothing once its address space is limited.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    r.detail = std::strerror(errno);
    close(pipefd[0]);
    close(pipefd[1]);
    return r;
  }
  if (pid == 0) {
    close(pipefd[0]);
    start(args.data(), dir.c_str(), l, id, pipefd[1]);
  }
  setpgid(pid, pid);  // as the child does, so that the group exists whoever runs first
  close(pipefd[1]);

  int status = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  bool killed = false, killed_for_wall = false;
  unsigned polls = 0;
  for (;;) {
    pid_t got = wait4(pid, &status, WNOHANG, &ru);
    if (got == pid) break;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The kernel's CPU limit is in whole seconds; a finer one is watched from here.
    if (!killed && ++polls % 20 == 0 && cpu_seconds(pid) > l.cpu_s) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      killed = true;
    }
    if (!killed && (wall > wall_limit || cancelled)) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      killed = killed_for_wall = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Whatever it left behind in its group goes with it.
  kill(-pid, SIGKILL);

  // Messages from the child: the network note, and an errno if it never started.
  int msg[2];
  while (read(pipefd[0], msg, sizeof msg) == static_cast<ssize_t>(sizeof msg)) {
    if (msg[1] >= 100) {
      r.network_isolated = msg[1] == 101;
      continue;
    }
    static const char* const steps[] = {"", "entering its folder", "opening /dev/null", "dropping groups",
                                        "changing group", "changing user", "starting the program"};
    r.ended = Ended::not_started;
    r.detail = std::string(steps[msg[1] >= 0 && msg[1] <= 6 ? msg[1] : 0]) + ": " + std::strerror(msg[0]);
    close(pipefd[0]);
    return r;
  }
  close(pipefd[0]);

  r.cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.peak_kib = ru.ru_maxrss;
  struct stat st;
  bool output_full = !output.empty() && stat((dir + "/" + output).c_str(), &st) == 0 &&
                     st.st_size >= (static_cast<off_t>(l.output_mib) << 20);
  // A run that ends abnormally near the memory limit ran out of memory: an allocation failed
  // and the program died of it (bad_alloc, abort, a null pointer).
  bool near_memory = l.memory_mib > 0 && r.peak_kib * 2 >= l.memory_mib * 1024;

  if (killed) {
    r.ended = killed_for_wall && r.cpu_s < l.cpu_s ? Ended::wall_limit : Ended::cpu_limit;
    r.signal = SIGKILL;
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    if (r.signal == SIGXCPU || (r.signal == SIGKILL && r.cpu_s >= l.cpu_s)) r.ended = Ended::cpu_limit;
    else if (r.signal == SIGXFSZ || output_full) r.ended = Ended::output_limit;
    else if (near_memory) r.ended = Ended::memory_limit;
    else r.ended = Ended::signal;
  } else {
    r.code = WEXITSTATUS(status);
    if (r.cpu_s > l.cpu_s) r.ended = Ended::cpu_limit;
    else if (output_full) r.ended = Ended::output_limit;
    else if (r.code != 0 && near_memory) r.ended = Ended::memory_limit;
    else r.ended = Ended::exited;
  }
  return r;
}

std::string describe(const RunResult& r) {
  switch (r.ended) {
    case Ended::exited: return "exit " + std::to_string(r.code);
    case Ended::cpu_limit: return "time limit (CPU)";
    case Ended::wall_limit: return "time limit (wall clock)";
    case Ended::memory_limit: return "memory limit";
    case Ended::output_limit: return "output limit";
    case Ended::signal: {
      std::string name = signal_name(r.signal);
      return "signal " + std::to_string(r.signal) + (name.empty() ? "" : " (" + name + ")");
    }
    case Ended::not_started: return "could not start: " + r.detail;
  }
  return "";
}

const char* status_word(Ended e) {
  switch (e) {
    case Ended::exited: return "exited";
    case Ended::cpu_limit: return "time-limit";
    case Ended::wall_limit: return "wall-time-limit";
    case Ended::memory_limit: return "memory-limit";
    case Ended::output_limit: return "output-limit";
    case Ended::signal: return "signal";
    case Ended::not_started: return "not-started";
  }
  return "";
}

}  // namespace kit

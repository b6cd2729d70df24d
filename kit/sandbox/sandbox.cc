#include "sandbox/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/stage.h"
#include "sandbox/cgroup.h"
#include "sandbox/rlimits.h"
#include "sandbox/view.h"

namespace kit::sandbox {

namespace {

using clock = std::chrono::steady_clock;

// What the child tells the runner: a step that failed, or how the program ended.
struct Message {
  enum Kind : int { failed = 1, exec_failed = 2, ended = 3 } kind;
  int step = 0;
  int error = 0;
  int status = 0;
  long cpu_us = 0;
  long maxrss_kib = 0;
};

enum ChildStep {
  step_network = 100, step_wait, step_hostname, step_fork, step_devnull, step_identity, step_folder, step_exec
};

const char* step_text(int step) {
  switch (step) {
    case step_network: return "joining the network namespace";
    case step_wait: return "waiting for the control group";
    case step_hostname: return "setting the host name";
    case step_fork: return "starting the program's process";
    case step_devnull: return "opening /dev/null";
    case step_identity: return "changing user";
    case step_folder: return "entering its folder";
    case step_exec: return "starting the program";
    default: return view_step(step);
  }
}

void send(int fd, const Message& m) {
  ssize_t n = write(fd, &m, sizeof m);
  (void)n;
}

[[noreturn]] void fail(int fd, int step) {
  Message m{Message::failed, step, errno};
  send(fd, m);
  _exit(127);
}

long cpu_us(const struct rusage& ru) {
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

// One network namespace per process of the kit, made on its first run: a run slot's runs
// share its empty loopback, never with another slot, and skip making one each time.
int network_namespace() {
  static pid_t owner = 0;
  static int fd = -1;
  if (owner == getpid()) return fd;
  if (fd >= 0) close(fd);
  owner = getpid();
  fd = -1;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    char c = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    ssize_t n = write(p[1], &c, 1);
    (void)n;
    // Lives until the runner has opened the namespace, and ends it.
    for (;;) pause();
  }
  close(p[1]);
  char c = 0;
  if (pid > 0 && read(p[0], &c, 1) == 1 && c == 1) {
    std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  close(p[0]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }
  return fd;
}

// Not root: the run's namespaces hang from a user namespace of its own.
bool rootless = false;

// Everything made before the fork, so that the child allocates nothing.
struct Prepared {
  std::vector<char*> argv, envp;
  std::vector<std::string> env;
  ViewPlan view;
};

// The score the kernel's out-of-memory killer weighs this process by. The helper takes the
// lowest, so that a run that fills its memory loses one of the program's processes, never the
// helper that tells how the run ended; the program goes back to the ordinary score. Where the
// kit may not lower it (without root), the helper keeps the ordinary one.
void set_oom_score(const char* adj, std::size_t len) {
  int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = write(fd, adj, len);
  (void)n;
  close(fd);
}

// The program's own process, in the view, as the slot's user.
[[noreturn]] void start_program(const Request& s, Prepared& p, int report, bool whole_tree) {
  signal(SIGPIPE, SIG_DFL);
  set_oom_score("0", 1);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) fail(report, step_devnull);
  const int wanted[3] = {s.stdin_fd, s.stdout_fd, s.stderr_fd};
  for (int i = 0; i < 3; ++i)
    if (dup2(wanted[i] >= 0 ? wanted[i] : null, i) != i) fail(report, step_devnull);
  if (s.isolate) {
    if (chdir("/box") != 0) fail(report, step_folder);
  } else if (chdir(s.box.c_str()) != 0) {
    fail(report, step_folder);
  }
  apply_rlimits(s.limits, whole_tree, s.isolate);
  if (rootless && s.isolate) {
    // In a user namespace of its own the program is that namespace's root, the one id there
    // is: it keeps the id and loses every capability, for good.
    if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                     SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                                     SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED) != 0)
      fail(report, step_identity);
    for (int cap = 0; cap < 64; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capset, &header, data) != 0) fail(report, step_identity);
  } else if (geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(s.gid, s.gid, s.gid) != 0 || setresuid(s.uid, s.uid, s.uid) != 0)
      fail(report, step_identity);
  }
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  // Nothing the kit holds open reaches the program; the report pipe closes at exec.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(p.argv[0], p.argv.data(), p.envp.data());
  Message m{Message::exec_failed, step_exec, errno};
  send(report, m);
  _exit(127);
}

// The first process of the run's PID namespace: builds the view, starts the program, reaps
// everything, and tells how the program ended. When it ends, the kernel ends every process
// left in the namespace.
[[noreturn]] void helper(const Request& s, Prepared& p, int go, int report, int netns, bool whole_tree) {
  // Should the kit die, so does the run (and a kit that died before this line never sends
  // the go below).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setsid();  // the terminal's interrupt goes to the kit, which ends the run itself
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  set_oom_score("-1000", 5);
  char c;
  // In a user namespace nothing can be made before the runner has mapped the ids.
  if (rootless && read(go, &c, 1) != 1) fail(report, step_wait);
  if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0) fail(report, step_network);
  if (int step = rootless ? enter_view(p.view) : enter_kept_view(p.view)) fail(report, step);
  if (sethostname("box", 3) != 0) fail(report, step_hostname);
  // Otherwise the view is built while the runner puts this process in the run's control
  // group; the program starts only once it is there.
  if (!rootless && read(go, &c, 1) != 1) fail(report, step_wait);
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) fail(report, step_fork);
  // The program's process shares the helper's memory until it execs: nothing to copy.
  pid_t pid = vfork();
  if (pid < 0) fail(report, step_fork);
  if (pid == 0) start_program(s, p, exec_pipe[1], whole_tree);
  close(exec_pipe[1]);
  Message m{};
  if (read(exec_pipe[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
    send(report, m);
    _exit(127);
  }
  for (;;) {
    int status = 0;
    struct rusage ru;
    pid_t got = wait4(-1, &status, 0, &ru);
    if (got == pid) {
      Message done{Message::ended, 0, 0, status, cpu_us(ru), ru.ru_maxrss};
      send(report, done);
      _exit(0);
    }
    if (got < 0 && errno != EINTR) _exit(127);
  }
}

int pidfd_signal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// CPU seconds used so far by one live process, from /proc; for runs without a control group.
double process_cpu(pid_t pid) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* q = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (!q || std::sscanf(q + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

unsigned long run_counter = 0;

bool write_proc(pid_t pid, const char* file, const std::string& text) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// The one id an ordinary user may map: its own, as the namespace's root.
bool map_ids(pid_t pid) {
  return write_proc(pid, "setgroups", "deny") && write_proc(pid, "uid_map", "0 " + std::to_string(geteuid()) + " 1\n") &&
         write_proc(pid, "gid_map", "0 " + std::to_string(getegid()) + " 1\n");
}

}  // namespace

RunResult run(const Request& s) {
  RunResult r;
  const Limits& l = s.limits;
  const double wall_limit = wall_time(l);
  Prepared p;
  for (const auto& a : s.argv) p.argv.push_back(const_cast<char*>(a.c_str()));
  p.argv.push_back(nullptr);
  p.env = {"PATH=/usr/local/bin:/usr/bin:/bin", std::string("HOME=") + (s.isolate ? "/box" : s.box), "LANG=C"};
  for (auto& e : p.env) p.envp.push_back(const_cast<char*>(e.c_str()));
  p.envp.push_back(nullptr);
  auto sandbox_error = [&r](const std::string& why) {
    r.ended = Ended::sandbox_error;
    r.detail = why;
    return r;
  };

  Cgroup cg;
  std::string error;
  int netns = -1;
  rootless = geteuid() != 0;
  if (s.isolate) {
    std::vector<std::pair<std::string, std::string>> ro, rw;
    for (const Bind& b : s.binds) (b.writable ? rw : ro).emplace_back(b.from, b.to);
    const uid_t uid = rootless ? 0 : s.uid;
    const gid_t gid = rootless ? 0 : s.gid;
    if (!plan_view(p.view, s.box, ro, rw, uid, gid, s.tmp_mib, rootless, error) ||
        (!rootless && !keep_view(p.view, error)))
      return sandbox_error(error);
    // Without root each run makes its own network namespace, inside its user namespace.
    netns = rootless ? -2 : network_namespace();
    if (netns == -1) {
      close_plan(p.view);
      return sandbox_error("no network namespace");
    }
    // The helper counts among the processes.
    const CgroupKind kind = cgroup_setup().kind;
    // v1 groups are used again by the slot's next run; a v2 group is made per run, since its
    // peak and event counts cannot be set back on every kernel.
    std::string name = kind == CgroupKind::v1 ? slot_group_name() : slot_group_name() + "-" + std::to_string(++run_counter);
    if (kind != CgroupKind::none && !cg.create(name, l.memory_mib, l.processes + 1, error)) {
      close_plan(p.view);
      return sandbox_error(error);
    }
    if (kind == CgroupKind::v1) cg.keep();
  }
  const bool whole_tree = cg.active();

  int go[2], report[2];
  if (pipe2(go, O_CLOEXEC) != 0) {
    close_plan(p.view);
    return sandbox_error(std::strerror(errno));
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(go[0]);
    close(go[1]);
    close_plan(p.view);
    return sandbox_error(std::strerror(errno));
  }
  int pidfd = -1;
  const auto t0 = clock::now();
  long pid;
  if (s.isolate) {
    // As root the helper enters a copy of the kept view instead of copying the kit's mounts.
    const long user = rootless ? CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS : 0;
    pid = syscall(SYS_clone, user | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_PIDFD | SIGCHLD,
                  nullptr, &pidfd, nullptr, 0);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    close(go[1]);
    close(report[0]);
    if (s.isolate) helper(s, p, go[0], report[1], netns >= 0 ? netns : -1, whole_tree);
    setpgid(0, 0);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGCHLD}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(127);
    start_program(s, p, report[1], false);
  }
  close(go[0]);
  close(report[1]);
  close_plan(p.view);
  if (pid < 0) {
    close(go[1]);
    close(report[0]);
    return sandbox_error(std::string("cannot start the run: ") + std::strerror(errno));
  }
  if (!s.isolate) {
    setpgid(static_cast<pid_t>(pid), static_cast<pid_t>(pid));
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) error = std::string("cannot watch the run: ") + std::strerror(errno);
  }
  bool started = error.empty();
  if (s.isolate && rootless && started && !map_ids(static_cast<pid_t>(pid))) {
    error = std::string("cannot map the ids of the run's user namespace: ") + std::strerror(errno);
    started = false;
  }
  if (started && whole_tree && !cg.add(static_cast<pid_t>(pid))) {
    error = std::string("cannot put the run in its control group: ") + std::strerror(errno);
    started = false;
  }
  auto kill_run = [&]() {
    cg.kill_all();
    if (pidfd >= 0) pidfd_signal(pidfd, SIGKILL);
    else kill(static_cast<pid_t>(pid), SIGKILL);
    if (!s.isolate) kill(-static_cast<pid_t>(pid), SIGKILL);
  };
  if (started) {
    // A child that is gone already closes the pipe: that is an answer, not a reason to die.
    struct sigaction ignore, old;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    char c = 1;
    started = write(go[1], &c, 1) == 1;
    sigaction(SIGPIPE, &old, nullptr);
  }
  close(go[1]);
  if (!started) kill_run();

  // Waits for the end of the run, the interrupt, or the next CPU check. The CPU of the whole
  // tree cannot pass the limit sooner than the time left divided by the processors, so the
  // next look is no earlier than that, and never later than 50 ms.
  bool killed = !started, for_wall = false, cancelled = false;
  const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  auto cpu_now = [&]() { return whole_tree ? cg.cpu_seconds() : process_cpu(static_cast<pid_t>(pid)); };
  while (!killed) {
    double wall = std::chrono::duration<double>(clock::now() - t0).count();
    double used = cpu_now();
    if (used > l.cpu_s || wall > wall_limit) {
      for_wall = used <= l.cpu_s;
      kill_run();
      killed = true;
      break;
    }
    double next = std::min({(l.cpu_s - used) / static_cast<double>(cpus), 0.05, wall_limit - wall});
    int ms = std::max(1, static_cast<int>(std::ceil(next * 1000)));
    struct pollfd fds[2] = {{pidfd, POLLIN, 0}, {s.cancel_fd, POLLIN, 0}};
    int n = poll(fds, s.cancel_fd >= 0 ? 2 : 1, ms);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[0].revents) break;
    if (n > 0 && s.cancel_fd >= 0 && fds[1].revents) {
      cancelled = true;
      kill_run();
      killed = true;
    }
  }
  // The run's processes are ended before the first of them is reaped, so that no id of
  // theirs can have been given to another process meanwhile.
  if (!s.isolate) kill(-static_cast<pid_t>(pid), SIGKILL);
  int status = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  while (wait4(static_cast<pid_t>(pid), &status, 0, &ru) < 0 && errno == EINTR) {}
  r.wall_s = std::chrono::duration<double>(clock::now() - t0).count();
  if (pidfd >= 0) close(pidfd);
  // The helper is reaped, so no process of the run is left to write there.
  clean_kept_view(p.view);

  Message m{};
  bool told = false;
  for (Message got{}; read(report[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);) {
    m = got;
    told = true;
  }
  close(report[0]);
  Usage u;
  if (whole_tree) u = cg.usage();
  if (cgroup_setup().kind == CgroupKind::v2) cg.remove();
  if (!error.empty()) return sandbox_error(error);
  if (told && m.kind == Message::failed) {
    return sandbox_error(std::string(step_text(m.step)) + ": " + std::strerror(m.error));
  }
  if (told && m.kind == Message::exec_failed) {
    r.ended = Ended::not_started;
    r.detail = std::string(step_text(m.step)) + ": " + std::strerror(m.error);
    return r;
  }
  if (s.isolate && told && m.kind == Message::ended) {
    status = m.status;
  } else if (s.isolate && !killed) {
    return sandbox_error("the run's first process ended without a word");
  }
  if (whole_tree) {
    r.cpu_s = u.cpu_s;
    // A kernel without memory.peak (v2 before 5.19) leaves the largest process's peak.
    r.peak_kib = u.peak_kib > 0 ? u.peak_kib : m.maxrss_kib;
  } else {
    r.cpu_s = static_cast<double>(cpu_us(ru)) / 1e6;
    r.peak_kib = s.isolate && told ? m.maxrss_kib : ru.ru_maxrss;
  }
  if (cancelled) {
    r.ended = Ended::cancelled;
    return r;
  }
  bool output_full = false;
  if (!s.output.empty()) {
    struct stat st;
    int box = open(s.box.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string name = box >= 0 ? stage::find_name_at(box, s.output) : "";
    output_full = !name.empty() && fstatat(box, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISREG(st.st_mode) && st.st_size >= (static_cast<off_t>(l.output_mib) << 20);
    if (box >= 0) close(box);
  }
  // With a control group the memory verdict is a fact. Without one, a run that ends
  // abnormally near the limit ran out of it: an allocation failed and the program died of it.
  bool memory = whole_tree ? u.memory_hit : l.memory_mib > 0 && r.peak_kib * 2 >= l.memory_mib * 1024;
  if (killed) {
    r.ended = for_wall ? Ended::wall_limit : Ended::cpu_limit;
    r.signal = SIGKILL;
  } else if (u.oom_killed) {
    // The kernel ended a process of the run for the run's memory: whatever the program did
    // after, it went past the limit.
    r.ended = Ended::memory_limit;
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    if (r.signal == SIGXCPU || (r.signal == SIGKILL && r.cpu_s >= l.cpu_s)) r.ended = Ended::cpu_limit;
    else if (r.signal == SIGXFSZ || output_full) r.ended = Ended::output_limit;
    else if (memory) r.ended = Ended::memory_limit;
    else r.ended = Ended::signal;
  } else {
    r.code = WEXITSTATUS(status);
    if (r.cpu_s > l.cpu_s) r.ended = Ended::cpu_limit;
    else if (output_full) r.ended = Ended::output_limit;
    else if (r.code != 0 && memory) r.ended = Ended::memory_limit;
    else r.ended = Ended::exited;
  }
  return r;
}

}  // namespace kit::sandbox

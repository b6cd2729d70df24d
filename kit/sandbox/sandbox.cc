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
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/ending.h"
#include "base/fd.h"
#include "base/slot.h"
#include "base/stage.h"
#include "base/sysfile.h"
#include "sandbox/cgroup.h"
#include "sandbox/filter.h"
#include "sandbox/network.h"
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
  step_wait = 100, step_hostname, step_fork, step_devnull, step_identity, step_folder, step_filter, step_exec,
  step_group, step_network
};

const char* step_text(int step) {
  switch (step) {
    case step_wait: return "waiting for the control group";
    case step_hostname: return "setting the host name";
    case step_fork: return "starting the program's process";
    case step_devnull: return "opening /dev/null";
    case step_identity: return "changing user";
    case step_folder: return "entering its folder";
    case step_filter: return "refusing system calls";
    case step_exec: return "starting the program";
    case step_group: return "joining the run's control group";
    case step_network: return "entering the run's network namespace";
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

// One run, from its plan to its verdict: what prepare, start, watch and classify share.
struct Run {
  explicit Run(const Request& r)
      : request(r), limits(r.limits), rootless(geteuid() != 0), wall_limit(r.limits.wall()) {}

  const Request& request;
  const Limits& limits;
  // Not root: the run's namespaces hang from a user namespace of its own.
  const bool rootless;
  const double wall_limit;

  // Everything made before the fork, so that the child allocates nothing.
  std::vector<char*> argv, envp;
  std::vector<std::string> env;
  ViewPlan view;
  Cgroup cg;
  bool whole_tree = false;  // the control group holds the run's limits and counts its use
  const struct sock_fprog* filter = nullptr;  // the system calls refused to the program
  Fd network;  // a network namespace made ahead for the run, or none: the run makes its own

  Pipe go, report;  // the runner's word to start; the child's word on how it went
  Pipe out;         // the program's standard output, when it is counted
  long out_bytes = 0;
  pid_t pid = -1;
  Fd pidfd;
  clock::time_point t0;
  std::string error;  // why the sandbox failed the run; empty while nothing has

  // How the watch ended: by itself (or with the watch lost), or by the runner's kill.
  enum class Stop { ended, never_started, cpu_limit, wall_limit, cancelled } stop = Stop::ended;
  int status = 0;
  struct rusage ru {};
  Message told{};
  bool heard = false;  // the child sent a message
  // The helper told that the program ended and every other process of the run is gone: the
  // run is over, and the helper's own end (its namespaces let go of) is left to the kernel.
  bool over = false;
  bool word_taken = false;  // the report pipe was read while the run was watched
  Usage used;

  bool killed() const { return stop != Stop::ended; }
};

// The score the kernel's out-of-memory killer weighs this process by. The helper is outside the
// run's control group, so the group's own killer never weighs it; it asks for the lowest score
// too, against a host that runs out of memory, and the program goes back to the ordinary one.
// Where the kit may not lower it (root without CAP_SYS_RESOURCE, or not root), the write fails
// and nothing depends on it.
void set_oom_score(const char* adj, std::size_t len) {
  Fd fd(open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
  if (!fd) return;
  ssize_t n = write(fd.get(), adj, len);
  (void)n;
}

// In a user namespace of its own the program is that namespace's root, the one id there is:
// it keeps the id and loses every capability, for good.
bool drop_capabilities() {
  if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                   SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                                   SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED) != 0)
    return false;
  for (int cap = 0; cap < 64; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2] = {};
  return syscall(SYS_capset, &header, data) == 0;
}

// The program's own process, in the view, as the slot's user; `join`: it moves into the run's
// control group itself (it was not started there).
[[noreturn]] void start_program(const Run& r, int report, bool whole_tree, bool join) {
  const Request& s = r.request;
  // The program's process is the first of the run's control group: the helper stays out of
  // it, so that the group's memory killer can take none but the program's processes.
  if (join && !r.cg.join_self()) fail(report, step_group);
  signal(SIGPIPE, SIG_DFL);
  set_oom_score("0", 1);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) fail(report, step_devnull);
  const int wanted[3] = {s.stdin_fd, r.out.write ? r.out.write.get() : s.stdout_fd, s.stderr_fd};
  for (int i = 0; i < 3; ++i)
    if (dup2(wanted[i] >= 0 ? wanted[i] : null, i) != i) fail(report, step_devnull);
  if (s.isolate) {
    if (chdir("/box") != 0) fail(report, step_folder);
  } else if (chdir(s.box.c_str()) != 0) {
    fail(report, step_folder);
  }
  // A run of the kit's own without a group (the start-up check's) is counted as a grouped
  // run is: by the uid, which other processes of the host may share, so never as one process.
  apply_rlimits(s.limits, whole_tree || !s.control_group, s.isolate);
  if (r.rootless && s.isolate) {
    if (!drop_capabilities()) fail(report, step_identity);
  } else if (geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(s.gid, s.gid, s.gid) != 0 || setresuid(s.uid, s.uid, s.uid) != 0)
      fail(report, step_identity);
  }
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  // Nothing the kit holds open reaches the program; the report pipe closes at exec.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Last, since the kit's own steps above use calls that the program may not.
  if (r.filter && !apply_filter(r.filter)) fail(report, step_filter);
  execve(r.argv[0], r.argv.data(), r.envp.data());
  Message m{Message::exec_failed, step_exec, errno};
  send(report, m);
  _exit(127);
}

// clone3's arguments, as the kernel reads them (the first 88 bytes: up to the cgroup).
struct CloneArgs {
  uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid, set_tid_size, cgroup;
};
constexpr uint64_t clone_into_cgroup = 0x200000000ULL;

// vfork, with the child started in the group open at `group`: 0 in the child, its pid in the
// parent, or -errno. The system call is made in the caller's own frame (always inlined, no
// libc call), since the child runs on the caller's stack until it execs, as with vfork; a
// libc wrapper's return would tread on the frame the parent returns through.
__attribute__((always_inline)) inline long vfork_into_group(int group) {
#if defined(__x86_64__)
  CloneArgs a{};
  a.flags = CLONE_VM | CLONE_VFORK | clone_into_cgroup;
  a.exit_signal = SIGCHLD;
  a.cgroup = static_cast<uint64_t>(group);
  long ret = SYS_clone3;
  asm volatile("syscall" : "+a"(ret) : "D"(&a), "S"(sizeof a) : "rcx", "r11", "memory");
  return ret;
#else
  (void)group;
  return -ENOSYS;
#endif
}

// The first process of the run's PID namespace: builds the view, starts the program, and once
// the program has ended, ends and reaps every other process of the namespace and tells how the
// program ended. Should it die first, the kernel ends every process left in the namespace.
[[noreturn]] void helper(Run& r, int go, int report) {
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
  if (r.rootless && read(go, &c, 1) != 1) fail(report, step_wait);
  if (r.network && setns(r.network.get(), CLONE_NEWNET) != 0) fail(report, step_network);
  if (int step = r.rootless ? enter_view(r.view) : enter_kept_view(r.view)) fail(report, step);
  if (sethostname("box", 3) != 0) fail(report, step_hostname);
  // Otherwise the view is built while the runner gets ready; the program starts once it is.
  if (!r.rootless && read(go, &c, 1) != 1) fail(report, step_wait);
  Pipe exec;
  if (!make_pipe(exec, O_CLOEXEC)) fail(report, step_fork);
  // The program's process shares the helper's memory until it execs: nothing to copy. On
  // cgroup v2 it starts inside the run's group, without a migration; where the kernel cannot
  // (before 5.7: ENOSYS, or EINVAL for the flag), it is started as before and joins itself.
  long started = r.cg.dir_fd() >= 0 ? vfork_into_group(r.cg.dir_fd()) : -ENOSYS;
  if (started == 0) start_program(r, exec.write.get(), r.whole_tree, false);
  if (started == -ENOSYS || started == -EINVAL) {
    started = vfork();
  } else if (started < 0) {
    errno = static_cast<int>(-started);
    started = -1;
  }
  const pid_t pid = static_cast<pid_t>(started);
  if (pid < 0) fail(report, step_fork);
  if (pid == 0) start_program(r, exec.write.get(), r.whole_tree, r.whole_tree);
  exec.write.reset();
  Message m{};
  if (read(exec.read.get(), &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
    send(report, m);
    _exit(127);
  }
  for (;;) {
    int status = 0;
    struct rusage ru;
    pid_t got = wait4(-1, &status, 0, &ru);
    if (got == pid) {
      // Every other process of the run is ended and reaped before the word: once it is
      // told, nothing of the run is left but this process, which only ends.
      kill(-1, SIGKILL);
      while (wait4(-1, nullptr, 0, nullptr) > 0 || errno == EINTR) {
      }
      Message done{Message::ended, 0, 0, status, cpu_us(ru), ru.ru_maxrss};
      send(report, done);
      _exit(0);
    }
    if (got < 0 && errno != EINTR) _exit(127);
  }
}

// Without namespaces: the program's process, in a process group of its own, once told to go.
[[noreturn]] void plain_child(const Run& r, int go, int report) {
  setpgid(0, 0);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGCHLD}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char c;
  if (read(go, &c, 1) != 1) _exit(127);
  start_program(r, report, false, false);
}

int pidfd_signal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// CPU seconds used so far by one live process, from /proc; for runs without a control group.
double process_cpu(pid_t pid) {
  char path[64], buf[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  Fd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  ssize_t n = read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* q = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (!q || std::sscanf(q + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool write_proc(pid_t pid, const char* file, const std::string& text) {
  return write_existing("/proc/" + std::to_string(pid) + "/" + file, text);
}

// The one id an ordinary user may map: its own, as the namespace's root.
bool map_ids(pid_t pid) {
  return write_proc(pid, "setgroups", "deny") && write_proc(pid, "uid_map", "0 " + std::to_string(geteuid()) + " 1\n") &&
         write_proc(pid, "gid_map", "0 " + std::to_string(getegid()) + " 1\n");
}

// Helpers that told their run is over and are ending, reaped once they have ended.
Ending helpers;

// The view, the system call filter, the control group and the network namespace of an
// isolated run. The network namespace is a fresh one per run, so that no socket of a run (an
// abstract one kept alive by its own descriptor in flight) is reachable by the next: made
// ahead by the slot's maker, or else with the run's first process.
bool prepare_isolation(Run& r) {
  const Request& s = r.request;
  // The maker starts once the control groups are set up (a run without a group too): on a
  // v2 tree the kit first moves itself into a leaf of its own, where its children stay.
  const CgroupKind setup = cgroup_setup().kind;
  const CgroupKind kind = s.control_group ? setup : CgroupKind::none;
  if (!r.rootless) start_network_maker();
  std::vector<std::pair<std::string, std::string>> ro, rw;
  for (const Bind& b : s.binds) (b.writable ? rw : ro).emplace_back(b.from, b.to);
  const uid_t uid = r.rootless ? 0 : s.uid;
  const gid_t gid = r.rootless ? 0 : s.gid;
  if (!plan_view(r.view, s.box, ro, rw, uid, gid, s.tmp_mib, r.rootless, r.error) ||
      (!r.rootless && !keep_view(r.view, r.error)))
    return false;
  std::string why;
  r.filter = program_filter(why);
  if (!r.filter) {
    r.error = "no system call filter: " + why;
    return false;
  }
  // v1 groups are used again by the slot's next run; a v2 group is made per run, since its
  // peak and event counts cannot be set back on every kernel.
  std::string name = kind == CgroupKind::v1 ? slot_group_name() : slot_group_name() + "-" + std::to_string(++slot().runs);
  // The helper is not in the group: the limit counts the program's processes alone.
  if (kind != CgroupKind::none &&
      (!r.cg.create(name, r.limits.memory_mib, r.limits.processes, r.error) || !r.cg.open_joins(r.error)))
    return false;
  if (kind == CgroupKind::v1) r.cg.keep();
  if (!r.rootless) r.network = take_fresh_network();
  return true;
}

// Everything the run needs before its first process starts; false with the error.
bool prepare(Run& r) {
  helpers.reap_ended();
  const Request& s = r.request;
  for (const auto& a : s.argv) r.argv.push_back(const_cast<char*>(a.c_str()));
  r.argv.push_back(nullptr);
  r.env = {"PATH=/usr/local/bin:/usr/bin:/bin", std::string("HOME=") + (s.isolate ? "/box" : s.box), "LANG=C"};
  for (auto& e : r.env) r.envp.push_back(const_cast<char*>(e.c_str()));
  r.envp.push_back(nullptr);
  if (s.isolate && !prepare_isolation(r)) {
    close_plan(r.view);
    return false;
  }
  r.whole_tree = r.cg.active();
  const bool counted = s.count_stdout && s.stdout_fd < 0;
  if (!make_pipe(r.go, O_CLOEXEC) || !make_pipe(r.report, O_CLOEXEC) || (counted && !make_pipe(r.out, O_CLOEXEC)) ||
      (counted && fcntl(r.out.read.get(), F_SETFL, O_NONBLOCK) != 0)) {
    r.error = std::strerror(errno);
    close_plan(r.view);
    return false;
  }
  return true;
}

void kill_run(Run& r) {
  r.cg.kill_all();
  if (r.pidfd) pidfd_signal(r.pidfd.get(), SIGKILL);
  else kill(r.pid, SIGKILL);
  if (!r.request.isolate) kill(-r.pid, SIGKILL);
}

// Tells the run's first process to go on; a child that is gone already closes the pipe,
// which is an answer, not a reason to die.
bool send_go(Run& r) {
  struct sigaction ignore, old;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  char c = 1;
  const bool sent = write(r.go.write.get(), &c, 1) == 1;
  sigaction(SIGPIPE, &old, nullptr);
  return sent;
}

// Starts the run's first process and lets it go. False when none was started: nothing to
// wait for. A process that was started but could not be set up is killed, with the error.
bool start(Run& r) {
  const Request& s = r.request;
  int pidfd = -1;
  r.t0 = clock::now();
  long pid;
  if (s.isolate) {
    // As root the helper enters a copy of the kept view instead of copying the kit's mounts.
    const long user = r.rootless ? CLONE_NEWUSER | CLONE_NEWNS : 0;
    const long network = r.network ? 0 : CLONE_NEWNET;
    pid = syscall(SYS_clone, user | network | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_PIDFD | SIGCHLD,
                  nullptr, &pidfd, nullptr, 0);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    r.go.write.reset();
    r.report.read.reset();
    if (s.isolate) helper(r, r.go.read.get(), r.report.write.get());
    plain_child(r, r.go.read.get(), r.report.write.get());
  }
  r.go.read.reset();
  r.report.write.reset();
  r.out.write.reset();
  r.network.reset();
  close_plan(r.view);
  if (pid < 0) {
    r.error = std::string("cannot start the run: ") + std::strerror(errno);
    return false;
  }
  r.pid = static_cast<pid_t>(pid);
  r.pidfd.reset(pidfd);
  if (!s.isolate) {
    setpgid(r.pid, r.pid);
    r.pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (!r.pidfd) r.error = std::string("cannot watch the run: ") + std::strerror(errno);
  }
  bool started = r.error.empty();
  if (s.isolate && r.rootless && started && !map_ids(r.pid)) {
    r.error = std::string("cannot map the ids of the run's user namespace: ") + std::strerror(errno);
    started = false;
  }
  if (started) started = send_go(r);
  r.go.write.reset();
  if (!started) {
    kill_run(r);
    r.stop = Run::Stop::never_started;
  }
  return true;
}

// Counts what the program's standard output holds now, and lets the pipe go at its end.
void drain(Run& r) {
  if (!r.out.read) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(r.out.read.get(), buf, sizeof buf);
    if (n > 0) {
      r.out_bytes += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || errno != EAGAIN) r.out.read.reset();
      return;
    }
  }
}

// The helper's word, read once the report pipe is readable; true when it is that the run is
// over. Any other word (a step that failed) is kept, and the helper's end is waited for.
bool take_word(Run& r) {
  r.word_taken = true;
  Message got{};
  if (read(r.report.read.get(), &got, sizeof got) != static_cast<ssize_t>(sizeof got)) return false;
  r.told = got;
  r.heard = true;
  r.over = got.kind == Message::ended;
  return r.over;
}

// Waits for the end of the run, the interrupt, or the next CPU check, and kills the run at
// its limit or at the interrupt. The CPU of the whole tree cannot pass the limit sooner than
// the time left divided by the processors, so the next look is no earlier than that, and
// never later than 50 ms.
void watch(Run& r) {
  const Limits& l = r.limits;
  const int cancel_fd = r.request.cancel_fd;
  const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  while (!r.killed()) {
    const double wall = std::chrono::duration<double>(clock::now() - r.t0).count();
    const double used = r.whole_tree ? r.cg.cpu_seconds().value_or(0) : process_cpu(r.pid);
    if (l.cpu_over(used) || wall > r.wall_limit) {
      r.stop = l.cpu_over(used) ? Run::Stop::cpu_limit : Run::Stop::wall_limit;
      kill_run(r);
      break;
    }
    double next = std::min({(l.cpu_s - used) / static_cast<double>(cpus), 0.05, r.wall_limit - wall});
    int ms = std::max(1, static_cast<int>(std::ceil(next * 1000)));
    // The program's standard output, when counted, is drained as it comes (-1: left out).
    // With the whole tree in a control group, the helper's word that the run is over ends
    // the watch: nothing else of the run is waited for.
    struct pollfd fds[4] = {{r.pidfd.get(), POLLIN, 0},
                            {cancel_fd, POLLIN, 0},
                            {r.out.read.get(), POLLIN, 0},
                            {r.whole_tree && !r.word_taken ? r.report.read.get() : -1, POLLIN, 0}};
    int n = poll(fds, 4, ms);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[2].revents) drain(r);
    if (n > 0 && fds[3].revents && take_word(r)) break;
    if (n > 0 && fds[0].revents) break;
    if (n > 0 && cancel_fd >= 0 && fds[1].revents) {
      r.stop = Run::Stop::cancelled;
      kill_run(r);
    }
  }
}

// Reaps the run and gathers what it used and what its child said.
void reap(Run& r, RunResult& result) {
  // The run's processes are ended before the first of them is reaped, so that no id of
  // theirs can have been given to another process meanwhile.
  if (!r.request.isolate) kill(-r.pid, SIGKILL);
  if (r.over) helpers.add(r.pid);
  else
    while (wait4(r.pid, &r.status, 0, &r.ru) < 0 && errno == EINTR) {}
  result.wall_s = std::chrono::duration<double>(clock::now() - r.t0).count();
  r.pidfd.reset();
  // Every process of the run has ended: what is left in the pipe is all there is.
  drain(r);
  r.out.read.reset();
  result.stdout_bytes = r.out_bytes;
  // No process of the run is left to write there.
  clean_kept_view(r.view);
  // The helper's last word, where it was not taken yet (it has ended: the read ends).
  for (Message got{}; !r.over && read(r.report.read.get(), &got, sizeof got) == static_cast<ssize_t>(sizeof got);) {
    r.told = got;
    r.heard = true;
  }
  r.report.read.reset();
  if (r.whole_tree) r.used = r.cg.usage();
  if (cgroup_setup().kind == CgroupKind::v2) r.cg.remove();
}

// The box's file that is judged for the output limit is as large as the limit.
bool output_full(const Request& s) {
  if (s.output.empty()) return false;
  Fd box(open(s.box.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string name = box ? stage::find_name_at(box.get(), s.output) : "";
  struct stat st;
  return !name.empty() && fstatat(box.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_size >= s.limits.output_bytes();
}

// How a run that was neither killed by the runner nor ended by the OOM killer ended.
Ended ended_by_itself(const Run& r, RunResult& result) {
  const Limits& l = r.limits;
  const bool full = output_full(r.request);
  // With a control group the memory verdict is a fact. Without one, a run that ends
  // abnormally near the limit ran out of it: an allocation failed and the program died of it.
  const bool memory = r.whole_tree ? r.used.memory_hit : l.memory_mib > 0 && result.peak_kib * 2 >= l.memory_mib * 1024;
  if (WIFSIGNALED(r.status)) {
    result.signal = WTERMSIG(r.status);
    if (result.signal == SIGXCPU || (result.signal == SIGKILL && l.cpu_over(result.cpu_s))) return Ended::cpu_limit;
    if (result.signal == SIGXFSZ || full) return Ended::output_limit;
    if (memory) return Ended::memory_limit;
    return Ended::signal;
  }
  result.code = WEXITSTATUS(r.status);
  if (l.cpu_over(result.cpu_s)) return Ended::cpu_limit;
  if (full) return Ended::output_limit;
  if (result.code != 0 && memory) return Ended::memory_limit;
  return Ended::exited;
}

RunResult sandbox_error(RunResult result, const std::string& why) {
  result.ended = Ended::sandbox_error;
  result.detail = why;
  return result;
}

// An exec failure that is the program's own: its file is missing, not a program, or not
// allowed to it. Any other (EAGAIN over the process count, ENOMEM ...) is the host's.
bool programs_own(int error) {
  for (int e : {ENOENT, ENOEXEC, EACCES, ENOTDIR, EISDIR, ELOOP, ELIBBAD})
    if (error == e) return true;
  return false;
}

// The verdict of a run whose program never ran, if it did not: the sandbox's failure, or the
// program's own when its file could not be started.
std::optional<RunResult> never_ran(const Run& r, RunResult result) {
  if (!r.error.empty()) return sandbox_error(result, r.error);
  const Message& m = r.told;
  const std::string why = r.heard ? std::string(step_text(m.step)) + ": " + std::strerror(m.error) : "";
  if (r.heard && m.kind == Message::failed) return sandbox_error(result, why);
  if (r.heard && m.kind == Message::exec_failed) {
    if (!programs_own(m.error)) return sandbox_error(result, why);
    result.ended = Ended::not_started;
    result.detail = why;
    return result;
  }
  // Gone before the word to go, without a word of its own: nothing of the program ran.
  if (r.stop == Run::Stop::never_started)
    return sandbox_error(result, "the run's first process ended before it was told to go");
  if (r.request.isolate && !(r.heard && m.kind == Message::ended) && !r.killed())
    return sandbox_error(result, "the run's first process ended without a word");
  return std::nullopt;
}

RunResult classify(Run& r, RunResult result) {
  const Request& s = r.request;
  if (std::optional<RunResult> failed = never_ran(r, result)) return *failed;
  const Message& m = r.told;
  if (s.isolate && r.heard && m.kind == Message::ended) r.status = m.status;
  if (r.whole_tree) {
    result.cpu_s = r.used.cpu_s;
    // A kernel without memory.peak (v2 before 5.19) leaves the largest process's peak.
    result.peak_kib = r.used.peak_kib > 0 ? r.used.peak_kib : m.maxrss_kib;
  } else {
    result.cpu_s = static_cast<double>(cpu_us(r.ru)) / 1e6;
    result.peak_kib = s.isolate && r.heard ? m.maxrss_kib : r.ru.ru_maxrss;
  }
  if (r.stop == Run::Stop::cancelled) {
    result.ended = Ended::cancelled;
  } else if (r.used.out_of_memory) {
    // The group ran out of memory: whichever process the kernel ended for it, and whatever
    // the program did after (slept on to the wall-time limit, spun to the CPU limit), the
    // run went past its limit.
    result.ended = Ended::memory_limit;
    if (r.killed()) result.signal = SIGKILL;
    else if (WIFSIGNALED(r.status)) result.signal = WTERMSIG(r.status);
  } else if (r.killed()) {
    result.ended = r.stop == Run::Stop::wall_limit ? Ended::wall_limit : Ended::cpu_limit;
    result.signal = SIGKILL;
  } else {
    result.ended = ended_by_itself(r, result);
  }
  return result;
}

}  // namespace

RunResult run(const Request& request) {
  Run r(request);
  RunResult result;
  if (!prepare(r) || !start(r)) return sandbox_error(result, r.error);
  watch(r);
  reap(r, result);
  return classify(r, result);
}

}  // namespace kit::sandbox

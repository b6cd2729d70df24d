// Which protections hold here: each is checked by doing it once, as a run would.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fd.h"
#include "base/stage.h"
#include "base/work.h"
#include "base/workdir.h"
#include "sandbox/cgroup.h"
#include "sandbox/filter.h"
#include "sandbox/holder.h"
#include "sandbox/sandbox.h"

namespace kit::sandbox {

namespace {

// Runs `step` in a child of its own, so that nothing of it stays with the kit: the errno it
// failed with, or 0.
template <class F>
int in_child(F step) {
  int e = EIO;
  if (hold_child<int>(step, [&e](pid_t, const int* told) { e = told ? *told : EIO; }) != Held::ran) return errno;
  return e;
}

// The protections in the order they are shown, by the names people read.
constexpr Protection::Id all_ids[] = {Protection::namespaces, Protection::network, Protection::filter, Protection::view,
                                      Protection::limits, Protection::user, Protection::scratch, Protection::memory_killer};

const char* name_of(Protection::Id id) {
  switch (id) {
    case Protection::namespaces: return "mount, PID, IPC and UTS namespaces";
    case Protection::network: return "network namespace";
    case Protection::filter: return "system call filter";
    case Protection::view: return "private filesystem view";
    case Protection::limits: return "limits over the whole run";
    case Protection::user: return "a user of its own per run slot";
    case Protection::scratch: return "bounded scratch folder";
    case Protection::memory_killer: return "the sandbox's own processes out of the memory killer's reach";
  }
  return "";
}

// A kernel of 5.8 or later mounts /proc with the run's processes only.
bool kernel_hides_proc() {
  struct utsname u;
  int major = 0, minor = 0;
  return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 && (major > 5 || (major == 5 && minor >= 8));
}

// What one child finds of the protections that only a process of its own can try: each an
// errno, or 0 when it held.
struct Probe {
  int namespaces = EIO, network = EIO, scratch = EIO, memory_killer = EIO, filter = EIO;
  bool proc_subset = false;  // /proc can be mounted with the run's processes only
};

// The filter, installed as a run installs it, and seen to refuse: a key call gets EPERM and
// clone3 ENOSYS, where the kernel takes either. Last, since the probe's own steps come first.
int filter_refuses(const struct sock_fprog* filter) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !apply_filter(filter)) return errno;
  const bool keys = syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */, -4 /* the user keyring */, 0) < 0 && errno == EPERM;
  const bool clone3 = syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS;
  return keys && clone3 ? 0 : EPROTO;
}

int ok_or_errno(bool ok) { return ok ? 0 : errno ? errno : EPERM; }

// Every step in one child, in the order the last ones need: the memory killer's score and the
// scratch folder's own mounts as the kit itself, then the namespaces (not root: in a user
// namespace of their own), /proc as a run mounts it, and the filter. The child makes system
// calls alone: no allocation, no static object, nothing of the slot's state, which the thread
// that checks the groups meanwhile may be making or changing at the fork.
Probe probe(const struct sock_fprog* filter) {
  Probe found;
  const bool in_child = hold_child<Probe>(
      [filter] {
        Probe p;
        Fd adj(open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
        p.memory_killer = ok_or_errno(adj && write(adj.get(), "-1000", 5) == 5);
        p.scratch = ok_or_errno(stage::make_mounts_private());
        const int user = geteuid() == 0 ? 0 : CLONE_NEWUSER;
        p.namespaces = ok_or_errno(unshare(user | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS) == 0);
        p.network = ok_or_errno(unshare(CLONE_NEWNET) == 0);
        p.proc_subset = mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                              "hidepid=invisible,subset=pid") == 0;
        if (filter) p.filter = filter_refuses(filter);
        return p;
      },
      [&found](pid_t, const Probe* told) {
        if (told) found = *told;
      }) == Held::ran;
  if (!in_child) found.namespaces = found.network = found.scratch = found.memory_killer = found.filter = errno;
  return found;
}

// The sandbox's own processes against the kernel's out-of-memory killer: outside the run's
// control group its killer never weighs them; the lowest score, which keeps them from the
// host's killer too, needs CAP_SYS_RESOURCE, which root may lack.
Protection memory_killer(bool grouped, int lowered) {
  Protection p{Protection::memory_killer, name_of(Protection::memory_killer),
               grouped || lowered == 0, ""};
  p.detail = grouped ? "outside the run's control group" : "no control group";
  p.detail += lowered == 0 ? "; oom_score_adj -1000"
                           : "; oom_score_adj -1000 could not be set (" + std::string(std::strerror(lowered)) +
                                 "): the host's own memory killer may take them";
  return p;
}

Protection filter_protection(const struct sock_fprog* filter, const std::string& why, int e) {
  Protection p{Protection::filter, name_of(Protection::filter), false, why};
  if (!filter) return p;
  p.held = e == 0;
  p.detail = p.held ? std::to_string(refused_calls()) +
                          " calls refused with an errno (keyrings, io_uring, bpf, userfaultfd, perf events, "
                          "ptrace, mounts, modules, ...) and new user namespaces"
             : e == EPROTO ? "installed, but a refused call went through"
                           : std::string("cannot be installed: ") + std::strerror(e);
  return p;
}

// What to run where no control group may be used, unless the reason says it already.
std::string how_to_get_groups(const std::string& why) {
  if (why.find("systemd-run") != std::string::npos) return "";
  return "; run the kit as root, or in a delegated scope of its own: systemd-run --scope -p Delegate=yes kit ... "
         "(as an ordinary user: systemd-run --user --scope -p Delegate=yes kit ...)";
}

// The run's control group made and its limits written as a run's are, with its process files
// open for writing, but no process moved into it: a move into a v1 group may wait for the
// kernel (an RCU grace period), and this check comes before every grading. A v1 slot group
// is left for the slot's first run, which then makes nothing.
bool groups_usable(std::string& why) {
  remove_stale_slot_groups();
  Cgroup cg;
  const bool v1 = cgroup_setup().kind == CgroupKind::v1;
  if (!cg.create(v1 ? slot_group_name() : slot_group_name() + "-check", 64, 8, why) || !cg.open_joins(why))
    return false;
  if (v1) cg.keep();
  return true;
}

Protection limits_protection() {
  const CgroupSetup& cg = cgroup_setup();
  Protection limits{Protection::limits, name_of(Protection::limits), cg.kind != CgroupKind::none, ""};
  std::string why;
  if (limits.held && !groups_usable(why)) {
    limits.held = false;
    limits.detail = why + how_to_get_groups(why);
    return limits;
  }
  limits.detail = cg.kind == CgroupKind::v2 ? "cgroup v2 memory, cpu and pids, the groups " + cg.where
                  : cg.kind == CgroupKind::v1 ? "cgroup v1 memory" + std::string(cg.memsw ? "+swap" : "") +
                                                    ", cpuacct and pids, the groups " + cg.where
                                              : cg.why + how_to_get_groups(cg.why);
  return limits;
}

}  // namespace

namespace {

const char* proc_detail(bool subset) {
  return subset ? "its own /proc (its processes only)"
                : "its own /proc (with the host's figures: this kernel cannot hide them)";
}

// The whole view, by one run of a program that is on every machine: the box is writable, the
// system is not, and the host's folders are out of sight; 3 when /proc shows more than the
// run's processes (a kernel before 5.8).
Protection prove_view() {
  const bool root = geteuid() == 0;
  Protection view{Protection::view, name_of(Protection::view), false, ""};
  WorkDir box;
  std::string why;
  if (!box.make("kit-check", why, "/tmp")) {
    view.detail = std::string("cannot make a folder: ") + std::strerror(errno);
    return view;
  }
  const std::string& tmpl = box.path();
  Request s;
  s.argv = {"/bin/sh", "-c",
            "test -w /box && ! test -w /usr && ! test -e \"$0\" && { test -e /proc/cmdline && exit 3; exit 0; }; exit 1",
            tmpl};
  s.box = tmpl;
  if (root && chown(tmpl.c_str(), s.uid, s.gid) != 0) view.detail = std::strerror(errno);
  if (!root) s.uid = geteuid(), s.gid = getegid();
  s.limits.cpu_s = 2;
  s.limits.wall_s = 5;
  s.control_group = false;  // the groups are checked apart, without moving a process
  RunResult r = run(s);
  view.held = r.ended == Ended::exited && (r.code == 0 || r.code == 3);
  view.detail = view.held ? std::string("a tmpfs root, system folders read-only, ") + proc_detail(r.code == 0) +
                                ", /dev, /tmp"
                : r.ended == Ended::exited ? "the view was not as built"
                                           : describe(r);
  return view;
}

// Without the run that proves it: what the view is made of stands on the namespaces it is
// built in, and each run builds it anew (a run whose view cannot be built is the kit's
// failure, never the program's).
Protection view_of(const Probe& found) {
  Protection view{Protection::view, name_of(Protection::view), found.namespaces == 0, ""};
  view.detail = view.held ? std::string("a tmpfs root, system folders read-only, ") +
                                proc_detail(found.proc_subset || (geteuid() != 0 && kernel_hides_proc())) +
                                ", /dev, /tmp; built by each run"
                          : std::string("no mount namespace: ") + std::strerror(found.namespaces);
  return view;
}

}  // namespace

std::vector<Protection> check(bool with_view_run) {
  std::vector<Protection> out;
  const bool root = geteuid() == 0;
  auto add = [&](Protection::Id id, const char* name, int error, const std::string& how) {
    out.push_back({id, name, error == 0, error == 0 ? how : std::string(std::strerror(error))});
  };
  // The filter is made while the control group tree is set up, and the groups are checked
  // while the probe's child makes its namespaces: each waits mostly on the kernel, and none
  // needs another. The tree is set up before the child is made: on cgroup v2 that may move the
  // kit into a leaf of its group, which must then hold no other process.
  std::string filter_why;
  std::future<const struct sock_fprog*> filtered = begin_work([&filter_why] { return program_filter(filter_why); });
  cgroup_setup();
  std::future<Protection> grouped = begin_work(limits_protection);
  const struct sock_fprog* filter = filtered.get();
  const Probe found = probe(filter);
  add(Protection::namespaces, name_of(Protection::namespaces), found.namespaces,
      root ? "a fresh set per run" : "a fresh set per run, in a user namespace of its own");
  add(Protection::network, name_of(Protection::network), found.network, "loopback only, a fresh one per run");
  out.push_back(filter_protection(filter, filter_why, found.filter));
  // Taken before the view's run, which runs in the slot whose groups the check sets up.
  const Protection limits = grouped.get();
  out.push_back(with_view_run ? prove_view() : view_of(found));
  out.push_back(limits);
  out.push_back({Protection::user, name_of(Protection::user), root,
                 root ? "setresuid and setresgid to the slot's ids, groups dropped"
                      : "not root: every run is the calling user, without capabilities"});
  add(Protection::scratch, name_of(Protection::scratch), found.scratch, "a fresh tmpfs per test");
  out.push_back(memory_killer(limits.held, found.memory_killer));
  return out;
}

std::vector<Protection> unchecked() {
  std::vector<Protection> out;
  for (Protection::Id id : all_ids) out.push_back({id, name_of(id), false, ""});
  return out;
}

void finish() { leave_cgroups(); }

bool all_held(const std::vector<Protection>& p) {
  for (const Protection& x : p)
    if (!x.held) return false;
  return true;
}

}  // namespace kit::sandbox

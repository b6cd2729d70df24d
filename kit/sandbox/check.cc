// Which protections hold here: each is checked by doing it once, as a run would.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fd.h"
#include "base/stage.h"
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

// The sandbox's own processes against the kernel's out-of-memory killer: outside the run's
// control group its killer never weighs them; the lowest score, which keeps them from the
// host's killer too, needs CAP_SYS_RESOURCE, which root may lack.
Protection memory_killer(bool grouped) {
  const int lowered = in_child([] {
    Fd fd(open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
    return fd && write(fd.get(), "-1000", 5) == 5 ? 0 : errno;
  });
  Protection p{Protection::memory_killer, "the sandbox's own processes out of the memory killer's reach",
               grouped || lowered == 0, ""};
  p.detail = grouped ? "outside the run's control group" : "no control group";
  p.detail += lowered == 0 ? "; oom_score_adj -1000"
                           : "; oom_score_adj -1000 could not be set (" + std::string(std::strerror(lowered)) +
                                 "): the host's own memory killer may take them";
  return p;
}

// The filter, installed in a child as a run installs it, and seen to refuse: a key call gets
// EPERM and clone3 ENOSYS, where the kernel takes either. The errno of what failed, or 0.
int filter_refuses(const struct sock_fprog* filter) {
  return in_child([filter] {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !apply_filter(filter)) return errno;
    const bool keys = syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */, -4 /* the user keyring */, 0) < 0 && errno == EPERM;
    const bool clone3 = syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS;
    return keys && clone3 ? 0 : EPROTO;
  });
}

Protection filter_protection() {
  Protection p{Protection::filter, "system call filter", false, ""};
  const struct sock_fprog* filter = program_filter(p.detail);
  if (!filter) return p;
  const int e = filter_refuses(filter);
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
  Protection limits{Protection::limits, "limits over the whole run", cg.kind != CgroupKind::none, ""};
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

std::vector<Protection> check() {
  std::vector<Protection> out;
  const bool root = geteuid() == 0;
  auto add = [&](Protection::Id id, const char* name, int error, const std::string& how) {
    out.push_back({id, name, error == 0, error == 0 ? how : std::string(std::strerror(error))});
  };
  // Not root, the namespaces hang from a user namespace of the run's own.
  const int user = root ? 0 : CLONE_NEWUSER;
  add(Protection::namespaces, "mount, PID, IPC and UTS namespaces",
      in_child([user] { return unshare(user | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS) == 0 ? 0 : errno; }),
      root ? "a fresh set per run" : "a fresh set per run, in a user namespace of its own");
  add(Protection::network, "network namespace", in_child([user] { return unshare(user | CLONE_NEWNET) == 0 ? 0 : errno; }),
      "loopback only, a fresh one per run");
  out.push_back(filter_protection());

  // The whole view, by one run of a program that is on every machine.
  {
    Protection view{Protection::view, "private filesystem view", false, ""};
    WorkDir box;
    std::string why;
    if (!box.make("kit-check", why, "/tmp")) {
      view.detail = std::string("cannot make a folder: ") + std::strerror(errno);
    } else {
      const std::string& tmpl = box.path();
      Request s;
      // The box is writable, the system is not, and the host's folders are out of sight; 3
      // when /proc shows more than the run's processes (a kernel before 5.8).
      s.argv = {"/bin/sh", "-c",
                "test -w /box && ! test -w /usr && ! test -e \"$0\" && { test -e /proc/cmdline && exit 3; exit 0; }; exit 1",
                tmpl};
      s.box = tmpl;
      if (root && chown(tmpl.c_str(), s.uid, s.gid) != 0) view.detail = std::strerror(errno);
      if (!root) s.uid = geteuid(), s.gid = getegid();
      s.limits.cpu_s = 2;
      s.limits.wall_s = 5;
      s.control_group = false;  // the groups are checked below, without moving a process
      RunResult r = run(s);
      view.held = r.ended == Ended::exited && (r.code == 0 || r.code == 3);
      const char* proc = r.code == 0 ? "its own /proc (its processes only)"
                                     : "its own /proc (with the host's figures: this kernel cannot hide them)";
      view.detail = view.held ? std::string("a tmpfs root, system folders read-only, ") + proc + ", /dev, /tmp"
                              : r.ended == Ended::exited ? "the view was not as built" : describe(r);
    }
    out.push_back(view);
  }

  const Protection limits = limits_protection();
  out.push_back(limits);

  out.push_back({Protection::user, "a user of its own per run slot", root,
                 root ? "setresuid and setresgid to the slot's ids, groups dropped"
                      : "not root: every run is the calling user, without capabilities"});

  int scratch = in_child([] {
    if (!stage::private_mounts()) return errno ? errno : EPERM;
    return 0;
  });
  add(Protection::scratch, "bounded scratch folder", scratch, "a fresh tmpfs per test");
  out.push_back(memory_killer(limits.held));
  return out;
}

void finish() { leave_cgroups(); }

bool all_held(const std::vector<Protection>& p) {
  for (const Protection& x : p)
    if (!x.held) return false;
  return true;
}

}  // namespace kit::sandbox

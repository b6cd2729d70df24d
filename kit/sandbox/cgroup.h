// A control group per run: limits over every process of the run, and what the run used.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/fd.h"
#include "sandbox/cgroup_place.h"

namespace kit::sandbox {

enum class CgroupKind { none, v1, v2 };

// Which hierarchy this machine offers the kit, found once: where the kit may make groups for
// memory, CPU accounting and process counts. `why` says what is missing when kind is none.
struct CgroupSetup {
  CgroupKind kind = CgroupKind::none;
  std::string memory, cpu, pids;  // v1: the kit's own group in each controller; v2: all three alike
  bool memsw = false;             // v1: swap is limited too
  std::string where;  // for kit doctor: where the groups go
  std::string why;
  V2Place place;  // v2: what the kit set up on the tree, undone when it ends
};
const CgroupSetup& cgroup_setup();

struct Usage {
  double cpu_s = 0;
  long peak_kib = 0;
  bool memory_hit = false;     // the memory limit was reached (an allocation failed or the OOM killer ran)
  bool out_of_memory = false;  // the kernel's OOM killer ran for the group's limit during the run
};

class Cgroup {
 public:
  Cgroup() = default;
  ~Cgroup();
  Cgroup(const Cgroup&) = delete;
  Cgroup& operator=(const Cgroup&) = delete;

  // Makes the run's group with its limits; false (with `error`) when it cannot. With v1 a
  // group of the same name that is there already (an earlier run of the same slot, now
  // empty) is used again with its counters set back to nothing, which costs far less than a
  // new one; `keep` then leaves it for the next run.
  bool create(const std::string& name, long memory_mib, int processes, std::string& error);
  void keep() { keep_ = true; }
  // Opens the group's cgroup.procs files, by which a process of the run joins the group
  // itself; before the fork, so that the joining child opens and allocates nothing.
  bool open_joins(std::string& error);
  // Moves the calling process into the group; between fork and exec (async-signal-safe).
  bool join_self() const;
  // The group's folder, open for clone3's CLONE_INTO_CGROUP (v2); -1 with v1.
  int dir_fd() const { return dir_.get(); }
  // The CPU time of every process of the group so far; none when it cannot be read.
  std::optional<double> cpu_seconds() const;
  Usage usage() const;
  // Ends every process in the group at once, where the hierarchy can.
  void kill_all() const;
  void remove();
  bool active() const { return !memory_.empty(); }

 private:
  std::string memory_, cpu_, pids_;
  CgroupKind kind_ = CgroupKind::none;
  Fd joins_[3];  // cgroup.procs of each hierarchy the group is in (v2: the first alone)
  Fd dir_;       // v2: the group's folder
  long long oom_kills_before_ = 0;
  bool keep_ = false;
};

// The name of the group for this process's runs, the same on each of them: "kit-KIT-PROCESS",
// where KIT is the process that first asked (before it started any worker).
std::string slot_group_name();
// Removes every group that the kit's processes left for reuse; once they have all ended.
void remove_slot_groups();
// Removes the v1 slot groups of kits that ended without removing theirs (killed), as long
// as no process is left in them.
void remove_stale_slot_groups();

// Removes the slot groups and undoes what the kit set up on the tree (its leaf, the
// controllers it enabled); by the kit's first process as it ends. Called at exit too.
void leave_cgroups();

}  // namespace kit::sandbox

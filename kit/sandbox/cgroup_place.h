// Where on a cgroup v2 tree the kit may make its run groups, by the delegation rules: in its
// own group's sub-tree (the top only when it is in the top already), or beside its own leaf
// in a sub-tree delegated to it; never elsewhere in a tree that a service manager owns.
#pragma once

#include <sys/types.h>

#include <string>

namespace kit::sandbox {

struct V2Place {
  std::string dir;      // where the run groups go; empty when none may be made
  std::string leaf;     // the leaf the kit moved itself into, left again at its end
  std::string home;     // the group it moved from, which it returns to
  std::string enabled;  // the controllers it enabled in `dir`, disabled again at its end
  std::string where;    // for kit doctor: where the groups go, and why there
  std::string why;      // what is missing when `dir` is empty, and what to run
};

// Finds (and sets up) the place on the tree mounted at `mount` for a process whose group is
// `own` (an absolute path below the mount).
V2Place place_v2(const std::string& mount, const std::string& own);
// Undoes what place_v2 set up: the controllers it enabled, the leaf it moved into.
void leave_v2(const V2Place& p);

// Removes the groups under `dir` that kit processes now gone left behind ("kit-PID..." whose
// PID is no process): a kit ended by kill -9, or by a signal before it could clean up.
void sweep_stale_groups(const std::string& dir);

}  // namespace kit::sandbox

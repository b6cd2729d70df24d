// What one process of the kit keeps from one of its runs to the next: its run slot's state.
//
// Each worker of the pool is a process of its own, forked from the kit's first process after
// that one may have kept state already (it checks the sandbox and compiles before the workers
// start). A worker must never use what its parent kept: the namespaces, the mounts and the
// group files are the parent's slot's, and another worker forked from the same parent would
// use them too. So the state names the process it belongs to, and the first look at it from
// any other process (a worker, or a child that checks a protection) starts it empty.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"

namespace kit {

struct Slot {
  // A mount namespace that holds the part of a run's view all the runs of one shape share,
  // with its /tmp and /dev/shm, which are emptied after each run.
  struct View {
    std::string shape;
    Fd ns, tmp, shm;
  };
  // A copy of a small read-only folder on a tmpfs of its own (a detached mount), which runs
  // see in its place while the folder's files are as they were (`signature`).
  struct Mirror {
    std::string folder, signature;
    Fd mount;
  };
  // A file of the slot's v1 control groups, kept open with what was last written to it.
  struct GroupFile {
    std::string path, last;
    Fd fd;
  };

  pid_t owner = 0;
  std::optional<bool> private_mounts;  // the process's mounts were made its own (or could not be)
  std::vector<View> views;
  std::vector<Mirror> mirrors;
  std::vector<GroupFile> group_files;
  unsigned long runs = 0;              // runs made by this process, which name its v2 groups
  // The process that makes the runs' network namespaces ahead (0: not started yet, -1: none
  // can be had), and the socket it sends them over.
  pid_t network_maker_pid = 0;
  Fd network_maker;
};

// This process's slot; never from a child that is about to exec, which must allocate nothing.
Slot& slot();

}  // namespace kit

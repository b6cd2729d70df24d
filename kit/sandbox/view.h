// The program's view of the filesystem, built inside its own mount namespace.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/fd.h"

namespace kit::sandbox {

// Everything the view needs, worked out before the fork: the child only makes system calls.
struct ViewPlan {
  struct Mount {
    std::string from;  // host path; empty for a link
    std::string to;    // path under the new root
    std::string link;  // for a link: its target
    bool writable = false, file = false;
    bool device = false;       // a device node bound in: its mount keeps devices usable
    unsigned long keep = 0;    // mount flags of the source, which a user namespace may not drop
    bool per_run = false;  // the run's own (the box, the extra binds): never part of a kept view
  };
  std::vector<Mount> mounts;
  // Each mount's source, once opened: in the child before the host's /tmp is covered, or as
  // a detached copy for a kept view (see keep_view).
  std::vector<Fd> sources;
  std::string passwd, group;
  bool devices_bound = false;  // the host's devices bound in (a user namespace makes none)
  std::string root_options;  // the root's tmpfs, which holds /tmp and /dev/shm too
  int kept = -1;             // which of the slot's kept views the run enters (see keep_view)
  int kept_ns = -1;          // that view's namespace, for the helper, which never looks at the
                             // slot; the slot's, not the plan's to close
};

// The system folders, /etc's loader and user files, the box at /box and the extra binds.
// False with `error` when a source cannot be opened.
bool plan_view(ViewPlan& plan, const std::string& box, const std::vector<std::pair<std::string, std::string>>& ro,
               const std::vector<std::pair<std::string, std::string>>& rw, uid_t uid, gid_t gid, long tmp_mib,
               bool rootless, std::string& error);
void close_plan(ViewPlan& plan);

// In the child, as root in fresh mount and PID namespaces: builds the view and enters it.
// Returns 0, or the step that failed (errno tells why).
int enter_view(ViewPlan& plan);

// As root, the runs of one process share the part of the view that is the same for all of
// them: it is built once in a mount namespace that the kit keeps open with no process in it,
// and each run enters a private copy, where it mounts only its own folders and its /proc.
// Finds or builds the kept view for this plan and takes the run's own folders as detached
// mounts; false with `error` when it cannot.
bool keep_view(ViewPlan& plan, std::string& error);
// In the helper, as root in a fresh PID namespace: enters a private copy of the kept view.
int enter_kept_view(ViewPlan& plan);
// Once every process of the run has ended: empties the kept view's /tmp and /dev/shm for the
// next run; a view that cannot be emptied is dropped, and the next run builds a new one.
void clean_kept_view(const ViewPlan& plan);

// The steps of enter_view, for messages.
const char* view_step(int step);

}  // namespace kit::sandbox

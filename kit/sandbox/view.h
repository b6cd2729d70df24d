// The program's view of the filesystem, built inside its own mount namespace.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
    int fd = -1;       // the source, opened in the child before the host's /tmp is covered
  };
  std::vector<Mount> mounts;
  std::string passwd, group;
  bool devices_bound = false;  // the host's devices bound in (a user namespace makes none)
  std::string root_options;  // the root's tmpfs, which holds /tmp and /dev/shm too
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

// The steps of enter_view, for messages.
const char* view_step(int step);

}  // namespace kit::sandbox

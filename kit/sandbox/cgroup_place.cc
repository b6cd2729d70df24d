#include "sandbox/cgroup_place.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/stage.h"
#include "base/sysfile.h"

namespace kit::sandbox {

namespace {

const char* const refusal =
    "run the kit as root, or in a delegated scope of its own: systemd-run --scope -p Delegate=yes kit ... "
    "(as an ordinary user: systemd-run --user --scope -p Delegate=yes kit ...)";

bool has(const std::string& list, const char* controller) {
  std::istringstream in(list);
  for (std::string c; in >> c;)
    if (c == controller) return true;
  return false;
}

bool runs_controllers_in(const std::string& list) { return has(list, "memory") && has(list, "pids"); }

bool enabled_below(const std::string& dir) { return runs_controllers_in(read_small(dir + "/cgroup.subtree_control")); }

// The processes of a group, from its cgroup.procs.
std::vector<pid_t> processes_of(const std::string& dir) {
  std::istringstream in(read_small(dir + "/cgroup.procs"));
  std::vector<pid_t> pids;
  for (long p; in >> p;) pids.push_back(static_cast<pid_t>(p));
  return pids;
}

bool holds_only_me(const std::string& dir) {
  std::vector<pid_t> pids = processes_of(dir);
  return pids.size() == 1 && pids[0] == getpid();
}

// A group handed to the processes below it: marked so by the service manager (systemd marks
// a Delegate= unit's group with the "delegate" attribute), or a unit's own group, which is
// where the manager's delegation starts; never a slice, which the manager keeps for itself.
bool delegated(const std::string& dir) {
  char v[8] = {};
  for (const char* attr : {"trusted.delegate", "user.delegate"})
    if (getxattr(dir.c_str(), attr, v, sizeof v - 1) > 0 && v[0] == '1') return true;
  auto ends = [&dir](const std::string& s) {
    return dir.size() > s.size() && dir.compare(dir.size() - s.size(), s.size(), s) == 0;
  };
  return ends(".scope") || ends(".service");
}

bool can_make_groups(const std::string& dir) {
  const std::string probe = dir + "/kit-" + std::to_string(getpid()) + "-probe";
  if (mkdir(probe.c_str(), 0755) != 0) return false;
  rmdir(probe.c_str());
  return true;
}

// The controllers of `list` that are not yet enabled below `dir`, as "+a +b".
std::string missing_below(const std::string& dir) {
  const std::string on = read_small(dir + "/cgroup.subtree_control"), offered = read_small(dir + "/cgroup.controllers");
  std::string add;
  for (const char* c : {"memory", "pids", "cpu"})
    if (!has(on, c) && has(offered, c)) add += std::string(add.empty() ? "+" : " +") + c;
  return add;
}

bool enable_below(const std::string& dir, V2Place& p) {
  const std::string add = missing_below(dir);
  if (!add.empty() && !write_existing(dir + "/cgroup.subtree_control", add)) return false;
  p.enabled = add;
  return enabled_below(dir);
}

// The kit alone in its group: it moves into a leaf of its own there, as a delegated service
// does, so that the group may hand its controllers down to the run groups beside the leaf.
bool into_own_leaf(const std::string& own, V2Place& p) {
  const std::string leaf = own + "/kit-" + std::to_string(getpid());
  if (mkdir(leaf.c_str(), 0755) != 0 && errno != EEXIST) return false;
  if (!write_existing(leaf + "/cgroup.procs", "0")) {
    rmdir(leaf.c_str());
    return false;
  }
  p.leaf = leaf;
  p.home = own;
  if (enable_below(own, p) && can_make_groups(own)) return true;
  leave_v2(p);
  p = V2Place{};
  return false;
}

std::string disabled(const std::string& enabled) {
  std::string off = enabled;
  for (char& c : off)
    if (c == '+') c = '-';
  return off;
}

}  // namespace

V2Place place_v2(const std::string& mount, const std::string& own) {
  V2Place p;
  const std::string dir = mount + (own == "/" ? "" : own);
  if (own == "/") {
    // The top of the tree, which may hold processes and hand controllers down all the same.
    sweep_stale_groups(dir);
    if (enable_below(dir, p) && can_make_groups(dir)) {
      // Left enabled: the top serves every kit (and anyone else) that makes groups there, and
      // disabling a controller takes it from their groups at once.
      p.enabled.clear();
      p.dir = dir;
      p.where = "in " + dir + ", the top of the tree, where the kit runs";
      return p;
    }
    p.why = "cannot enable the memory and pids controllers in " + dir + ": " + std::strerror(errno);
    return p;
  }
  sweep_stale_groups(dir);
  if (holds_only_me(dir) && into_own_leaf(dir, p)) {
    p.dir = dir;
    p.where = "in " + dir + ", the kit's own group, with the kit in its leaf " + p.leaf + " while it runs";
    return p;
  }
  // Already in a leaf of a delegated sub-tree that hands its controllers down: beside the leaf.
  const std::string parent = dir.substr(0, dir.rfind('/'));
  if (parent.size() > mount.size() && delegated(parent) && enabled_below(parent) && can_make_groups(parent)) {
    sweep_stale_groups(parent);
    p.dir = parent;
    p.where = "in " + parent + ", the delegated sub-tree whose leaf " + dir + " the kit runs in";
    return p;
  }
  p.why = "the kit may make no group in its control group " + dir + " (which holds other processes) nor in a " +
          "sub-tree delegated to it; " + refusal;
  return p;
}

void leave_v2(const V2Place& p) {
  if (!p.enabled.empty()) write_existing((p.home.empty() ? p.dir : p.home) + "/cgroup.subtree_control", disabled(p.enabled));
  if (p.leaf.empty()) return;
  write_existing(p.home + "/cgroup.procs", "0");
  // A worker's own helper processes end with the worker, a moment after it.
  for (int tries = 0; rmdir(p.leaf.c_str()) != 0 && errno == EBUSY && tries < 200; ++tries) usleep(1000);
}

namespace {

// The kit process a group "kit-PID..." was made by; 0 for any other name.
pid_t maker_of(const std::string& name) {
  if (name.rfind("kit-", 0) != 0) return 0;
  const std::size_t end = name.find_first_not_of("0123456789", 4);
  if (end == 4 || (end != std::string::npos && name[end] != '-')) return 0;
  return static_cast<pid_t>(std::atol(name.c_str() + 4));
}

std::vector<std::string> children(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = readdir(d))
    if (e->d_type == DT_DIR && e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  return names;
}

// A group and the groups below it, the deepest first. What a dead kit's run left running in
// it is ended first, where the tree can (v2's cgroup.kill); the last process may take a moment
// to leave.
void remove_group_tree(const std::string& dir) {
  for (const std::string& c : children(dir)) remove_group_tree(dir + "/" + c);
  if (rmdir(dir.c_str()) == 0 || errno != EBUSY) return;
  write_existing(dir + "/cgroup.kill", "1");
  for (int tries = 0; rmdir(dir.c_str()) != 0 && errno == EBUSY && tries < 200; ++tries) usleep(1000);
}

}  // namespace

void sweep_stale_groups(const std::string& dir) {
  for (const std::string& name : children(dir)) {
    const pid_t maker = maker_of(name);
    if (maker <= 0 || maker == getpid()) continue;
    if (kill(maker, 0) == 0 || errno != ESRCH) continue;
    remove_group_tree(dir + "/" + name);
  }
}

}  // namespace kit::sandbox

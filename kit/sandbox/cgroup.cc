#include "sandbox/cgroup.h"

#include "base/fd.h"
#include "base/slot.h"
#include "base/stage.h"
#include "base/sysfile.h"
#include "base/units.h"
#include "sandbox/network.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace kit::sandbox {

namespace {

using stage::is_dir;

long long number_in(const std::string& path) {
  std::string t = read_small(path);
  return t.empty() ? -1 : std::atoll(t.c_str());
}

// The value after `key` in a "key value" per line text (memory.events, cpu.stat, oom_control).
long long keyed_in(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string k;
  long long v = 0;
  while (in >> k >> v)
    if (k == key) return v;
  return -1;
}

long long keyed(const std::string& path, const std::string& key) { return keyed_in(read_small(path), key); }

// A group can be made (and removed again) under `dir`.
bool can_make_groups(const std::string& dir, std::string& why) {
  std::string probe = dir + "/kit-" + std::to_string(getpid()) + "-probe";
  if (mkdir(probe.c_str(), 0755) != 0) {
    why = "cannot make a group in " + dir + ": " + std::strerror(errno);
    return false;
  }
  rmdir(probe.c_str());
  return true;
}

// This process's group in each hierarchy, from /proc/self/cgroup: "0" is the unified one.
std::vector<std::pair<std::string, std::string>> own_groups() {
  std::vector<std::pair<std::string, std::string>> groups;
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) controllers = "unified";
    std::stringstream each(controllers);
    for (std::string c; std::getline(each, c, ',');) groups.emplace_back(c, path);
  }
  return groups;
}

std::string group_of(const std::vector<std::pair<std::string, std::string>>& groups, const std::string& c) {
  for (const auto& g : groups)
    if (g.first == c) return g.second;
  return "";
}

// Where the hierarchy is mounted, with this process's group below it; empty when neither the
// group nor the mount's top (a container's own root) is there.
std::string group_dir(const std::string& mount, const std::string& path) {
  if (is_dir(mount + path)) return mount + (path == "/" ? "" : path);
  return is_dir(mount) ? mount : "";
}

// Version 2: the unified tree, where the kit's own group is offered memory and pids; the
// groups go where the delegation rules allow (see cgroup_place.h).
bool detect_v2(const std::vector<std::pair<std::string, std::string>>& groups, CgroupSetup& s, std::string& why) {
  for (const std::string mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    if (access((mount + "/cgroup.controllers").c_str(), F_OK) != 0) continue;
    std::string own = group_of(groups, "unified");
    // A container's own tree shows its top as the mount, whatever the path says.
    if (own.empty() || !is_dir(mount + own)) own = "/";
    const std::string offered = " " + read_small(mount + (own == "/" ? "" : own) + "/cgroup.controllers") + " ";
    if (offered.find(" memory") == std::string::npos || offered.find(" pids") == std::string::npos) {
      why = "cgroup v2 at " + mount + " offers no memory and pids controllers";
      continue;
    }
    s.place = place_v2(mount, own);
    if (s.place.dir.empty()) {
      why = s.place.why;
      return false;
    }
    s.kind = CgroupKind::v2;
    s.memory = s.cpu = s.pids = s.place.dir;
    s.where = s.place.where;
    return true;
  }
  return false;
}

CgroupSetup detect() {
  CgroupSetup s;
  auto groups = own_groups();
  std::string why2, why1;
  if (detect_v2(groups, s, why2)) return s;
  // Version 1: a hierarchy per controller.
  std::string mem = group_dir("/sys/fs/cgroup/memory", group_of(groups, "memory"));
  std::string cpu = group_dir("/sys/fs/cgroup/cpuacct", group_of(groups, "cpuacct"));
  std::string pids = group_dir("/sys/fs/cgroup/pids", group_of(groups, "pids"));
  if (mem.empty() || cpu.empty() || pids.empty() || access((mem + "/memory.limit_in_bytes").c_str(), F_OK) != 0) {
    why1 = "no cgroup v1 memory, cpuacct and pids controllers";
  } else if (can_make_groups(mem, why1) && can_make_groups(cpu, why1) && can_make_groups(pids, why1)) {
    for (const std::string& dir : {mem, cpu, pids}) sweep_stale_groups(dir);
    s.kind = CgroupKind::v1;
    s.where = "in " + mem + ", ...";
    s.memory = mem;
    s.cpu = cpu;
    s.pids = pids;
    s.memsw = access((mem + "/memory.memsw.limit_in_bytes").c_str(), F_OK) == 0;
    return s;
  }
  s.why = why2.empty() ? why1 : why2 + "; " + why1;
  return s;
}

// The files of a slot's v1 groups, which its runs use again, are kept open from run to run
// with what was last written to each, so that a run writes only what must change.
void forget_kept_files() { slot().group_files.clear(); }

bool is_kept(const std::string& path) {
  for (const Slot::GroupFile& f : slot().group_files)
    if (f.path == path) return true;
  return false;
}

// The slot's open file at `path`, opened now if it is not yet; null when it cannot be.
Slot::GroupFile* kept_file(const std::string& path) {
  std::vector<Slot::GroupFile>& files = slot().group_files;
  for (Slot::GroupFile& f : files)
    if (f.path == path) return &f;
  Fd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return nullptr;
  files.push_back({path, "", std::move(fd)});
  return &files.back();
}

// Writes `text` unless it is what the file holds from the last run (`again`: always).
bool put(const std::string& path, const std::string& text, bool again = false) {
  Slot::GroupFile* f = kept_file(path);
  if (!f) return false;
  if (!again && f->last == text) return true;
  f->last.clear();
  if (pwrite(f->fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
  f->last = text;
  return true;
}

std::string get(const std::string& path) {
  Slot::GroupFile* f = kept_file(path);
  char buf[4096];
  ssize_t n = f ? pread(f->fd.get(), buf, sizeof buf - 1, 0) : -1;
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

}  // namespace

// The kit's first process, which names every slot's groups: recorded once, and inherited by
// the workers on purpose.
pid_t kit_pid = 0;

namespace {
extern "C" void leave_at_exit() { leave_cgroups(); }
}  // namespace

const CgroupSetup& cgroup_setup() {
  static const CgroupSetup setup = detect();
  if (kit_pid == 0) {
    kit_pid = getpid();
    // A kit that set up the tree puts it back however it ends, bar a signal; what a signal
    // leaves, the next kit sweeps.
    if (setup.kind != CgroupKind::none) std::atexit(leave_at_exit);
  }
  return setup;
}

void leave_cgroups() {
  // Workers share the kit's exit handlers; only the kit's first process undoes its set-up.
  if (kit_pid != getpid()) return;
  end_network_maker();
  remove_slot_groups();
  static bool left = false;
  if (left) return;
  left = true;
  leave_v2(cgroup_setup().place);
}

std::string slot_group_name() {
  cgroup_setup();
  return "kit-" + std::to_string(kit_pid) + "-" + std::to_string(getpid());
}

void remove_slot_groups() {
  forget_kept_files();
  const CgroupSetup& s = cgroup_setup();
  if (s.kind == CgroupKind::none) return;
  const std::string prefix = "kit-" + std::to_string(kit_pid) + "-";
  for (const std::string* dir : {&s.memory, &s.cpu, &s.pids}) {
    DIR* d = opendir(dir->c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) rmdir((*dir + "/" + n).c_str());
  }
}

void remove_stale_slot_groups() {
  const CgroupSetup& s = cgroup_setup();
  if (s.kind == CgroupKind::none) return;
  for (const std::string* dir : {&s.memory, &s.cpu, &s.pids})
    if (dir == &s.memory || *dir != s.memory) sweep_stale_groups(*dir);
}

Cgroup::~Cgroup() {
  if (!keep_) remove();
}

bool Cgroup::create(const std::string& name, long memory_mib, int processes, std::string& error) {
  const CgroupSetup& s = cgroup_setup();
  if (s.kind == CgroupKind::none) {
    error = s.why;
    return false;
  }
  kind_ = s.kind;
  memory_ = s.memory + "/" + name;
  cpu_ = s.cpu + "/" + name;
  pids_ = s.pids + "/" + name;
  auto make = [&](const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) == 0 || (errno == EEXIST && is_dir(dir))) return true;
    error = "cannot make the group " + dir + ": " + std::strerror(errno);
    return false;
  };
  // A slot's v1 group made by this process and still there needs no mkdir.
  const bool made = s.kind == CgroupKind::v1 && is_kept(memory_ + "/memory.limit_in_bytes");
  if (!made && (!make(memory_) || (cpu_ != memory_ && !make(cpu_)) || (pids_ != memory_ && !make(pids_)))) {
    remove();
    return false;
  }
  const std::string bytes = memory_mib > 0 ? std::to_string(mib_to_bytes(memory_mib)) : "";
  bool ok = true;
  if (kind_ == CgroupKind::v2) {
    ok = write_existing(memory_ + "/memory.max", bytes.empty() ? "max" : bytes);
    write_existing(memory_ + "/memory.swap.max", "0");  // absent on a machine without swap
    ok = ok && write_existing(pids_ + "/pids.max", std::to_string(processes));
  } else {
    // Memory and swap together are never below memory alone: the one that grows goes first.
    const std::string v = bytes.empty() ? "-1" : bytes;
    ok = put(memory_ + "/memory.limit_in_bytes", v) && (!s.memsw || put(memory_ + "/memory.memsw.limit_in_bytes", v));
    if (!ok && s.memsw)
      ok = put(memory_ + "/memory.memsw.limit_in_bytes", v) && put(memory_ + "/memory.limit_in_bytes", v);
    // A group of the same name left by an earlier run starts again from nothing; the count
    // of OOM kills cannot be set back, so it is kept to subtract.
    ok = put(memory_ + "/memory.max_usage_in_bytes", "0", true) && ok;
    ok = put(memory_ + "/memory.failcnt", "0", true) && ok;
    ok = put(cpu_ + "/cpuacct.usage", "0", true) && ok;
    oom_kills_before_ = std::max(0LL, keyed_in(get(memory_ + "/memory.oom_control"), "oom_kill"));
    ok = ok && put(pids_ + "/pids.max", std::to_string(processes));
  }
  if (!ok && made) {
    // The group went away since (removed by the kit's first process): made again.
    forget_kept_files();
    return create(name, memory_mib, processes, error);
  }
  if (!ok) {
    error = "cannot set the limits of the group " + memory_ + ": " + std::strerror(errno);
    remove();
    return false;
  }
  return true;
}

bool Cgroup::open_joins(std::string& error) {
  if (kind_ == CgroupKind::v2) dir_.reset(open(memory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string* dirs[3] = {&memory_, &cpu_, &pids_};
  for (int k = 0; k < 3; ++k) {
    // v2 has one group for the three; v1 one in each controller's tree.
    if (k > 0 && *dirs[k] == memory_) continue;
    const std::string path = *dirs[k] + "/cgroup.procs";
    joins_[k].reset(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!joins_[k]) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool Cgroup::join_self() const {
  // "0" is the writer itself, whatever its id in the run's PID namespace.
  for (const Fd& fd : joins_)
    if (fd && write(fd.get(), "0", 1) != 1) return false;
  return true;
}

std::optional<double> Cgroup::cpu_seconds() const {
  if (kind_ == CgroupKind::v2) {
    long long us = keyed(cpu_ + "/cpu.stat", "usage_usec");
    if (us < 0) return std::nullopt;
    return static_cast<double>(us) / 1e6;
  }
  std::string t = get(cpu_ + "/cpuacct.usage");
  if (t.empty()) return std::nullopt;
  return static_cast<double>(std::atoll(t.c_str())) / 1e9;
}

Usage Cgroup::usage() const {
  Usage u;
  u.cpu_s = cpu_seconds().value_or(0);
  if (kind_ == CgroupKind::v2) {
    u.peak_kib = static_cast<long>(number_in(memory_ + "/memory.peak") / 1024);
    // "oom" counts the times the group was out of memory, also where nothing could be killed.
    const std::string events = read_small(memory_ + "/memory.events");
    u.out_of_memory = keyed_in(events, "oom_kill") > 0 || keyed_in(events, "oom") > 0;
    u.memory_hit = u.out_of_memory || keyed_in(events, "max") > 0;
  } else {
    std::string peak = get(memory_ + "/memory.max_usage_in_bytes"), failed = get(memory_ + "/memory.failcnt");
    u.peak_kib = static_cast<long>((peak.empty() ? -1 : std::atoll(peak.c_str())) / 1024);
    u.out_of_memory = keyed_in(get(memory_ + "/memory.oom_control"), "oom_kill") > oom_kills_before_;
    u.memory_hit = u.out_of_memory || (!failed.empty() && std::atoll(failed.c_str()) > 0);
  }
  return u;
}

void Cgroup::kill_all() const {
  if (kind_ == CgroupKind::v2) write_existing(pids_ + "/cgroup.kill", "1");
}

void Cgroup::remove() {
  dir_.reset();
  if (kind_ == CgroupKind::v1) forget_kept_files();
  for (std::string* dir : {&pids_, &cpu_, &memory_}) {
    if (dir->empty()) continue;
    // The last process may take a moment to leave the group after it was reaped.
    for (int tries = 0; rmdir(dir->c_str()) != 0 && errno == EBUSY && tries < 200; ++tries) usleep(500);
    std::string gone = *dir;
    for (std::string* other : {&pids_, &cpu_, &memory_})
      if (*other == gone) other->clear();
  }
}

}  // namespace kit::sandbox

#include "sandbox/view.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/fd.h"
#include "base/slot.h"
#include "base/stage.h"
#include "sandbox/mirror.h"

namespace kit::sandbox {

namespace {

// The new root is a tmpfs mounted over the host's /tmp in the child's own namespace: /tmp is
// there on every machine, and what it covers stays reachable through the opened sources.
constexpr const char* root = "/tmp";

enum Step {
  ok = 0, step_private, step_root, step_bind, step_remount, step_link, step_etc, step_dev, step_proc, step_tmp,
  step_pivot, step_count
};

bool write_all(const char* path, const std::string& text) {
  Fd fd(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return false;
  bool ok_ = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return fd.close() && ok_;
}

// Every folder of `path` below the root that is not there yet.
bool make_parents(const char* path, bool last_too) {
  char buf[4096];
  std::size_t n = std::strlen(path);
  if (n >= sizeof buf) return false;
  std::memcpy(buf, path, n + 1);
  for (std::size_t i = std::strlen(root) + 1; i <= n; ++i) {
    if (buf[i] != '/' && buf[i] != '\0') continue;
    if (buf[i] == '\0' && !last_too) break;
    char c = buf[i];
    buf[i] = '\0';
    if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
    buf[i] = c;
  }
  return true;
}

}  // namespace

const char* view_step(int step) {
  static const char* const names[step_count] = {
      "", "making mounts private", "mounting the root", "binding a folder", "making a bind read-only",
      "making a link", "writing /etc", "making /dev", "mounting /proc", "making /tmp", "entering the root"};
  return step > 0 && step < step_count ? names[step] : "setting up the view";
}

namespace {

// Adds `from`, seen at `to` in the view, to the plan: a link where a system folder is one,
// else a bind with the source's own mount flags. A source that is not there is an error
// when it `must` be there, and is left out otherwise.
bool add_mount(ViewPlan& plan, const std::string& from, const std::string& to, bool writable, bool must,
               std::string& error) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    if (must) error = "cannot find " + from + ": " + std::strerror(errno);
    return !must;
  }
  ViewPlan::Mount m;
  m.to = std::string(root) + to;
  if (S_ISLNK(st.st_mode) && !must) {
    // A merged system keeps /bin and /lib as links into /usr: the view has the same links.
    char target[4096];
    ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
    if (n <= 0) return true;
    m.link.assign(target, static_cast<std::size_t>(n));
    plan.mounts.push_back(m);
    return true;
  }
  m.from = from;
  m.writable = writable;
  if (stat(from.c_str(), &st) != 0) {
    error = "cannot find " + from + ": " + std::strerror(errno);
    return false;
  }
  m.file = !S_ISDIR(st.st_mode);
  m.device = S_ISCHR(st.st_mode);
  struct statvfs sv;
  if (statvfs(from.c_str(), &sv) == 0) {
    const std::pair<unsigned long, unsigned long> flags[] = {
        {ST_RDONLY, MS_RDONLY}, {ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (auto [st_flag, ms_flag] : flags)
      if (sv.f_flag & st_flag) m.keep |= ms_flag;
  }
  plan.mounts.push_back(m);
  return true;
}

}  // namespace

bool plan_view(ViewPlan& plan, const std::string& box, const std::vector<std::pair<std::string, std::string>>& ro,
               const std::vector<std::pair<std::string, std::string>>& rw, uid_t uid, gid_t gid, long tmp_mib,
               bool rootless, std::string& error) {
  // The system's folders are looked up once, on a process's first run.
  static std::vector<ViewPlan::Mount> system_mounts;
  static bool looked_up = false;
  if (looked_up) {
    plan.mounts = system_mounts;
  } else {
    for (const char* d : {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/lib32", "/libx32"})
      if (!add_mount(plan, d, d, false, false, error)) return false;
    for (const char* f : {"/etc/ld.so.cache", "/etc/alternatives"})
      if (!add_mount(plan, f, f, false, false, error)) return false;
    system_mounts = plan.mounts;
    looked_up = true;
  }
  if (rootless) {
    plan.devices_bound = true;
    for (const char* d : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
      if (!add_mount(plan, d, d, true, true, error)) return false;
  }
  const std::size_t system = plan.mounts.size();
  if (!add_mount(plan, box, "/box", true, true, error)) return false;
  for (const auto& b : ro)
    if (!add_mount(plan, b.first, b.second, false, true, error)) return false;
  for (const auto& b : rw)
    if (!add_mount(plan, b.first, b.second, true, true, error)) return false;
  for (std::size_t i = system; i < plan.mounts.size(); ++i) plan.mounts[i].per_run = true;
  plan.sources.resize(plan.mounts.size());
  const std::string u = std::to_string(uid), g = std::to_string(gid);
  plan.passwd = "root:x:0:0:root:/:/bin/sh\nbox:x:" + u + ":" + g + ":box:/box:/bin/sh\n";
  plan.group = "root:x:0:\nbox:x:" + g + ":\n";
  plan.root_options = "size=" + std::to_string(tmp_mib) + "m,nr_inodes=4096,mode=0755";
  return true;
}

void close_plan(ViewPlan& plan) {
  for (Fd& source : plan.sources) source.reset();
}

namespace {

// The mounts of the plan under the root, with the sources opened here, in this namespace (a
// bind takes a mount of its own namespace only), before the root covers any of them. For
// keeping, the run's own folders get only their mount points.
int bind_all(ViewPlan& plan, bool for_keeping) {
  for (std::size_t i = 0; i < plan.mounts.size(); ++i) {
    const ViewPlan::Mount& m = plan.mounts[i];
    if (!m.from.empty() && !(for_keeping && m.per_run)) {
      plan.sources[i].reset(open(m.from.c_str(), O_PATH | O_CLOEXEC));
      if (!plan.sources[i]) return step_bind;
    }
  }
  // The root is root's, 0755: the program writes only in /box, /tmp and /dev/shm.
  if (mount("kit-root", root, "tmpfs", MS_NOSUID, plan.root_options.c_str()) != 0) return step_root;
  char source[64];
  for (std::size_t i = 0; i < plan.mounts.size(); ++i) {
    const ViewPlan::Mount& m = plan.mounts[i];
    if (!m.link.empty()) {
      if (symlink(m.link.c_str(), m.to.c_str()) != 0) return step_link;
      continue;
    }
    if (!make_parents(m.to.c_str(), !m.file)) return step_bind;
    if (m.file && !Fd(open(m.to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644))) return step_bind;
    if (for_keeping && m.per_run) continue;
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", plan.sources[i].get());
    if (mount(source, m.to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return step_bind;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_NOSUID | m.keep | (m.device ? 0 : MS_NODEV) | (m.writable ? 0 : MS_RDONLY);
    if (mount(nullptr, m.to.c_str(), nullptr, flags, nullptr) != 0) return step_remount;
  }
  return ok;
}

// /etc's user and host files, and a /dev of five devices (bound in already where the kit
// may make none) with the links to the standard descriptors.
int make_etc_and_dev(const ViewPlan& plan) {
  char path[4200];
  std::snprintf(path, sizeof path, "%s/etc", root);
  if (mkdir(path, 0755) != 0 && errno != EEXIST) return step_etc;
  std::snprintf(path, sizeof path, "%s/etc/passwd", root);
  if (!write_all(path, plan.passwd)) return step_etc;
  std::snprintf(path, sizeof path, "%s/etc/group", root);
  if (!write_all(path, plan.group)) return step_etc;
  std::snprintf(path, sizeof path, "%s/etc/hostname", root);
  if (!write_all(path, "box\n")) return step_etc;

  std::snprintf(path, sizeof path, "%s/dev", root);
  if (mkdir(path, 0755) != 0 && !(plan.devices_bound && errno == EEXIST)) return step_dev;
  const struct {
    const char* name;
    unsigned minor;
  } devices[] = {{"null", 3}, {"zero", 5}, {"full", 7}, {"random", 8}, {"urandom", 9}};
  for (const auto& d : devices) {
    if (plan.devices_bound) break;
    std::snprintf(path, sizeof path, "%s/dev/%s", root, d.name);
    if (mknod(path, S_IFCHR | 0666, makedev(1, d.minor)) != 0) return step_dev;
    if (chmod(path, 0666) != 0) return step_dev;  // past the umask
  }
  const char* const links[][2] = {
      {"fd", "/proc/self/fd"}, {"stdin", "/proc/self/fd/0"}, {"stdout", "/proc/self/fd/1"},
      {"stderr", "/proc/self/fd/2"}};
  for (const auto& l : links) {
    std::snprintf(path, sizeof path, "%s/dev/%s", root, l[0]);
    if (symlink(l[1], path) != 0) return step_dev;
  }
  return ok;
}

// The run's own /proc, showing its processes only, and of the rest of /proc nothing: the host's
// kernel command line, every uid's key counts, the host's CPU and interrupt figures are no
// contest program's business, and a channel between runs where they change. The C library
// counts the processors by the affinity mask when /proc/stat is not there. Kernels before 5.8
// show all of /proc; the processes of other users stay hidden where the kernel can.
bool mount_proc(const char* path) {
  const unsigned long locked = MS_NOSUID | MS_NODEV | MS_NOEXEC;
  for (const char* options : {"hidepid=invisible,subset=pid", "hidepid=invisible"})
    if (mount("proc", path, "proc", locked, options) == 0) return true;
  return mount("proc", path, "proc", locked, nullptr) == 0;
}

// /tmp, /dev/shm and /proc; for keeping, /proc is only the folder each run mounts its own on.
int make_tmp_and_proc(bool for_keeping) {
  char path[4200];
  // /tmp and /dev/shm are folders of the root itself, which is bounded: one mount fewer each.
  for (const char* d : {"/tmp", "/dev/shm"}) {
    std::snprintf(path, sizeof path, "%s%s", root, d);
    if (mkdir(path, 0755) != 0 || chmod(path, 01777) != 0) return step_tmp;
  }
  std::snprintf(path, sizeof path, "%s/proc", root);
  if (mkdir(path, 0555) != 0) return step_proc;
  if (!for_keeping && !mount_proc(path)) return step_proc;
  return ok;
}

// Builds the view under `root` and enters it. For keeping, the run's own folders and /proc
// get only their mount points, and the view is cut off from every later mount elsewhere.
int build_view(ViewPlan& plan, bool for_keeping) {
  // Nothing mounted here reaches the host, and nothing of the host's later mounts matters.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return step_private;
  if (int step = bind_all(plan, for_keeping)) return step;
  if (int step = make_etc_and_dev(plan)) return step;
  if (int step = make_tmp_and_proc(for_keeping)) return step;
  // The old root goes under the new one and is then cut off: nothing of the host is left.
  if (chdir(root) != 0) return step_pivot;
  if (syscall(SYS_pivot_root, ".", ".") != 0) return step_pivot;
  if (umount2(".", MNT_DETACH) != 0) return step_pivot;
  if (chdir("/") != 0) return step_pivot;
  // A run's copy of a kept view shares no mount event with it, nor with any other copy.
  if (for_keeping && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return step_private;
  return ok;
}

void drop(Slot::View& k) {
  k.ns.reset();
  k.tmp.reset();
  k.shm.reset();
  k.shape.clear();
}

// Everything of a plan that a kept view is made of: plans alike in it share one.
std::string shape_of(const ViewPlan& p) {
  std::string s = p.root_options + "\n" + p.passwd + p.group + (p.devices_bound ? "bound\n" : "made\n");
  for (const auto& m : p.mounts)
    s += (m.per_run ? std::string("run") : m.from) + "\t" + m.to + "\t" + m.link + "\t" +
         std::to_string(m.writable * 4 + m.file * 2 + m.device) + "\t" + std::to_string(m.keep) + "\n";
  return s;
}

// The view to keep is built by a thread of the kit's own: a thread may have a mount
// namespace of its own (its filesystem attributes are then its own too), and it costs far less
// to make and to end than a child, whose copy of the kit's memory is made and let go of. The
// thread opens the namespace before building in it, and its /tmp and /dev/shm from inside the
// finished view; once it has ended, nothing of the kit is left in that namespace.
bool build_kept(ViewPlan& plan, Slot::View& k, std::string& error) {
  int step = step_private, failed = 0;
  auto make = [&] {
    if (unshare(CLONE_NEWNS) != 0) {
      failed = errno;
      return;
    }
    step = ok;
    k.ns.reset(open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
    if (k.ns) step = build_view(plan, true);
    if (k.ns && step == ok) {
      k.tmp.reset(open("/tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      k.shm.reset(open("/dev/shm", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    failed = errno;
  };
  try {
    std::thread(make).join();
  } catch (const std::system_error& e) {
    step = ok;
    failed = e.code().value();
  }
  // The sources were opened for the binds alone; a run opens its own folders anew.
  for (std::size_t i = 0; i < plan.mounts.size(); ++i)
    if (!plan.mounts[i].per_run) plan.sources[i].reset();
  if (k.ns && k.tmp && k.shm) return true;
  error = step != ok ? std::string(view_step(step)) + ": " + std::strerror(failed)
                     : std::string("cannot keep a view: ") + std::strerror(failed);
  drop(k);
  return false;
}

// Which of the slot's kept views has this shape, built now if none has.
int kept_view_for(ViewPlan& plan, std::string& error) {
  std::vector<Slot::View>& views = slot().views;
  const std::string shape = shape_of(plan);
  for (std::size_t i = 0; i < views.size(); ++i)
    if (views[i].ns && views[i].shape == shape) return static_cast<int>(i);
  Slot::View k;
  if (!build_kept(plan, k, error)) return -1;
  k.shape = shape;
  // A process that runs in many shapes (a compiler and the programs it built) keeps a few.
  std::size_t at = 0;
  while (at < views.size() && views[at].ns) ++at;
  if (at == views.size() && views.size() >= 4) drop(views[at = 0]);
  if (at == views.size()) views.emplace_back();
  views[at] = std::move(k);
  return static_cast<int>(at);
}

}  // namespace

int enter_view(ViewPlan& plan) { return build_view(plan, false); }

bool keep_view(ViewPlan& plan, std::string& error) {
  plan.kept = kept_view_for(plan, error);
  if (plan.kept < 0) return false;
  plan.kept_ns = slot().views[static_cast<std::size_t>(plan.kept)].ns.get();
  // The run's own folders, as detached copies taken here, where they are mounted; a small
  // read-only one from its copy on a tmpfs, which shows no host path.
  for (std::size_t i = 0; i < plan.mounts.size(); ++i) {
    const ViewPlan::Mount& m = plan.mounts[i];
    if (!m.per_run) continue;
    const int mirror = m.writable || m.file ? -1 : mirror_of(m.from);
    const unsigned clone = OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE;
    plan.sources[i].reset(static_cast<int>(mirror >= 0 ? open_tree(mirror, "", clone | AT_EMPTY_PATH)
                                                       : open_tree(AT_FDCWD, m.from.c_str(), clone)));
    struct mount_attr attr = {};
    attr.attr_set = MOUNT_ATTR_NOSUID | (m.device ? 0 : MOUNT_ATTR_NODEV) | (m.writable ? 0 : MOUNT_ATTR_RDONLY);
    if (!plan.sources[i] ||
        mount_setattr(plan.sources[i].get(), "", AT_EMPTY_PATH | AT_RECURSIVE, &attr, sizeof attr) != 0) {
      error = "cannot bind " + m.from + ": " + std::strerror(errno);
      close_plan(plan);
      return false;
    }
  }
  return true;
}

int enter_kept_view(ViewPlan& plan) {
  if (plan.kept_ns < 0 || setns(plan.kept_ns, CLONE_NEWNS) != 0 || unshare(CLONE_NEWNS) != 0) return step_private;
  const std::size_t skip = std::strlen(root);
  for (std::size_t i = 0; i < plan.mounts.size(); ++i) {
    const ViewPlan::Mount& m = plan.mounts[i];
    if (m.per_run && move_mount(plan.sources[i].get(), "", AT_FDCWD, m.to.c_str() + skip, MOVE_MOUNT_F_EMPTY_PATH) != 0)
      return step_bind;
  }
  if (!mount_proc("/proc")) return step_proc;
  if (chdir("/") != 0) return step_pivot;
  return ok;
}

void clean_kept_view(const ViewPlan& plan) {
  if (plan.kept < 0) return;
  Slot::View& k = slot().views[static_cast<std::size_t>(plan.kept)];
  bool clean = k.ns.ok();
  for (const Fd* fd : {&k.tmp, &k.shm})
    if (clean)
      for (const std::string& e : stage::entries_at(fd->get())) clean = stage::remove_at(fd->get(), e) && clean;
  if (!clean) drop(k);
}

}  // namespace kit::sandbox

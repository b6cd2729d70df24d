#include "view.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok_;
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

bool plan_view(ViewPlan& plan, const std::string& box, const std::vector<std::pair<std::string, std::string>>& ro,
               const std::vector<std::pair<std::string, std::string>>& rw, uid_t uid, gid_t gid, long tmp_mib,
               bool rootless, std::string& error) {
  auto add = [&](const std::string& from, const std::string& to, bool writable, bool must) {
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
  };
  for (const char* d : {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/lib32", "/libx32"})
    if (!add(d, d, false, false)) return false;
  for (const char* f : {"/etc/ld.so.cache", "/etc/alternatives"})
    if (!add(f, f, false, false)) return false;
  if (rootless) {
    plan.devices_bound = true;
    for (const char* d : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
      if (!add(d, d, true, true)) return false;
  }
  if (!add(box, "/box", true, true)) return false;
  for (const auto& b : ro)
    if (!add(b.first, b.second, false, true)) return false;
  for (const auto& b : rw)
    if (!add(b.first, b.second, true, true)) return false;
  const std::string u = std::to_string(uid), g = std::to_string(gid);
  plan.passwd = "root:x:0:0:root:/:/bin/sh\nbox:x:" + u + ":" + g + ":box:/box:/bin/sh\n";
  plan.group = "root:x:0:\nbox:x:" + g + ":\n";
  plan.root_options = "size=" + std::to_string(tmp_mib) + "m,nr_inodes=4096,mode=0755";
  return true;
}

void close_plan(ViewPlan& plan) {
  for (auto& m : plan.mounts)
    if (m.fd >= 0) {
      close(m.fd);
      m.fd = -1;
    }
}

int enter_view(ViewPlan& plan) {
  // Nothing mounted here reaches the host, and nothing of the host's later mounts matters.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return step_private;
  // The sources are opened here, in this namespace (a bind takes a mount of its own
  // namespace only), before the root covers any of them.
  for (auto& m : plan.mounts)
    if (!m.from.empty() && (m.fd = open(m.from.c_str(), O_PATH | O_CLOEXEC)) < 0) return step_bind;
  // The root is root's, 0755: the program writes only in /box, /tmp and /dev/shm.
  if (mount("kit-root", root, "tmpfs", MS_NOSUID, plan.root_options.c_str()) != 0) return step_root;
  char path[4200], source[64];
  const unsigned long locked = MS_NOSUID | MS_NODEV;
  for (const auto& m : plan.mounts) {
    if (!m.link.empty()) {
      if (symlink(m.link.c_str(), m.to.c_str()) != 0) return step_link;
      continue;
    }
    if (!make_parents(m.to.c_str(), !m.file)) return step_bind;
    if (m.file) {
      int fd = open(m.to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return step_bind;
      close(fd);
    }
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", m.fd);
    if (mount(source, m.to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return step_bind;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_NOSUID | m.keep | (m.device ? 0 : MS_NODEV) | (m.writable ? 0 : MS_RDONLY);
    if (mount(nullptr, m.to.c_str(), nullptr, flags, nullptr) != 0) return step_remount;
  }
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
  // /tmp and /dev/shm are folders of the root itself, which is bounded: one mount fewer each.
  for (const char* d : {"/tmp", "/dev/shm"}) {
    std::snprintf(path, sizeof path, "%s%s", root, d);
    if (mkdir(path, 0755) != 0 || chmod(path, 01777) != 0) return step_tmp;
  }
  std::snprintf(path, sizeof path, "%s/proc", root);
  if (mkdir(path, 0555) != 0) return step_proc;
  if (mount("proc", path, "proc", locked | MS_NOEXEC, "hidepid=invisible") != 0 &&
      mount("proc", path, "proc", locked | MS_NOEXEC, nullptr) != 0)
    return step_proc;

  // The old root goes under the new one and is then cut off: nothing of the host is left.
  if (chdir(root) != 0) return step_pivot;
  if (syscall(SYS_pivot_root, ".", ".") != 0) return step_pivot;
  if (umount2(".", MNT_DETACH) != 0) return step_pivot;
  if (chdir("/") != 0) return step_pivot;
  return ok;
}

}  // namespace kit::sandbox

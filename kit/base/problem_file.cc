#include "base/problem_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/path.h"
#include "base/units.h"
#include "kitio.h"

namespace kit::problem_file {

namespace {

struct KindRule {
  const char* name;
  const char* article;  // "an input may hold ..."
  long long bytes;      // the bound
  const char* option;   // the option that raises it, or nullptr
};

// An input far beyond any problem's domain (the largest valid input of the kit's problems is
// about 256 KiB) but well inside what one run may have in memory. An answer as large as the
// largest output a run may write by default: the comparison that reads it keeps each pair it
// reads, so this bounds the memory of checking one too. A manifest of ten tests is a few KiB,
// a limits file a few lines. A package's YAML file is a page; a validator's source a few
// thousand lines at most.
KindRule rules[] = {
    {"input", "an", mib_to_bytes(64), "--max-input-size"},
    {"reference answer", "a", mib_to_bytes(16), "--max-answer-size"},
    {"manifest", "a", mib_to_bytes(1), nullptr},
    {"limits file", "a", 64 << 10, nullptr},
    {"statement", "a", mib_to_bytes(1), nullptr},
    {"package file", "a", mib_to_bytes(1), nullptr},
    {"source file", "a", mib_to_bytes(1), nullptr},
};

KindRule& rule(Kind kind) { return rules[static_cast<int>(kind)]; }

// The kernel's own refusal of every link on the way, where it has openat2; -1 with ENOSYS
// where it has not (or a filter of the host forbids it).
bool missing_openat2 = false;

int open_resolved(int dirfd, const std::string& path, int flags) {
  bool& missing = missing_openat2;
  if (missing) return errno = ENOSYS, -1;
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // A lookup kept beneath its folder fails with EAGAIN when a mount or a rename anywhere on
  // the host races it (the sandbox's own runs mount all the time): it is tried again.
  long fd = -1;
  for (int tries = 0; tries < 1000; ++tries) {
    fd = syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
    missing = true;
    errno = ENOSYS;
  }
  return static_cast<int>(fd);
}

// The same by hand: one part at a time, each opened without following a link; ".." refused.
int open_walked(int dirfd, const std::string& path, int flags) {
  Fd here;
  int at = dirfd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return errno = EXDEV, -1;
    const bool last = slash == std::string::npos;
    if (!part.empty() && part != ".") {
      const int f = last ? flags : O_RDONLY | O_DIRECTORY;
      const int fd = openat(at, part.c_str(), f | O_NOFOLLOW | O_CLOEXEC);
      struct stat st;
      // A link opened as a folder without following fails as no folder: say it is a link.
      if (fd < 0 && errno == ENOTDIR && fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        errno = ELOOP;
      if (fd < 0) return -1;
      here.reset(fd);
      at = here.get();
    }
    if (last) break;
    start = slash + 1;
  }
  if (!here) here.reset(openat(dirfd, ".", flags | O_CLOEXEC));
  return here.release();
}

// `path` below `dirfd`, no part of it a link.
int open_beneath(int dirfd, const std::string& path, int flags) {
  if (path.empty() || path[0] == '/') return errno = EXDEV, -1;
  const int fd = open_resolved(dirfd, path, flags);
  return fd >= 0 || errno != ENOSYS ? fd : open_walked(dirfd, path, flags);
}

std::string open_failure(const std::string& name, int e) {
  if (e == ELOOP) return name.find('/') == std::string::npos ? "is a link" : "is a link or lies through one";
  if (e == EXDEV) return "leads outside its folder";
  if (e == ENOTDIR) return "lies in something that is not a folder";
  return std::strerror(e);
}

// Whether a file of `kind` may be read as `st` says it is; `why` when not.
bool acceptable(const struct stat& st, Kind kind, std::string& why) {
  const KindRule& r = rule(kind);
  if (S_ISLNK(st.st_mode)) why = "is a link";
  else if (S_ISDIR(st.st_mode)) why = "is a folder";
  else if (S_ISFIFO(st.st_mode)) why = "is a FIFO";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) why = "is a device";
  else if (S_ISSOCK(st.st_mode)) why = "is a socket";
  else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
  else if (st.st_nlink != 1)
    why = "has " + std::to_string(st.st_nlink) + " hard links; a problem's file has one, its own";
  else if (st.st_size > r.bytes)
    why = "is " + std::to_string(st.st_size) + " bytes; " + r.article + " " + r.name + " may hold at most " +
          std::to_string(r.bytes) + (r.option ? std::string(" (") + r.option + " raises it)" : std::string());
  else return true;
  return false;
}

}  // namespace

void use_openat2(bool use) { missing_openat2 = !use; }
long long bound(Kind kind) { return rule(kind).bytes; }
void set_bound(Kind kind, long long bytes) { rule(kind).bytes = bytes; }
const char* kind_name(Kind kind) { return rule(kind).name; }

int open_dir_at(int dirfd, const std::string& name, std::string& why) {
  const int fd = open_beneath(dirfd, name, O_RDONLY | O_DIRECTORY);
  if (fd < 0) why = errno == ENOTDIR ? "is not a folder" : open_failure(name, errno);
  return fd;
}

int open_dir(const std::string& path, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int e = errno;
  struct stat st;
  // A link to a folder is refused as not a folder: say what it is.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) why = "is a link";
  else why = e == ENOTDIR ? "is not a folder" : open_failure(name_of(path), e);
  return -1;
}

int open_at(int dirfd, const std::string& name, Kind kind, std::string& why) {
  // The entry is looked at before it is opened, so that a device is never opened at all; the
  // file opened is then looked at again, in case the entry changed in between.
  const std::size_t slash = name.rfind('/');
  Fd parent;
  if (slash != std::string::npos) {
    parent.reset(open_dir_at(dirfd, name.substr(0, slash), why));
    if (!parent && errno == ELOOP) why = "lies through a link";
    if (!parent) return -1;
  }
  const int at = parent ? parent.get() : dirfd;
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  struct stat before, after;
  if (fstatat(at, leaf.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return why = open_failure(leaf, errno), -1;
  if (!acceptable(before, kind, why)) return -1;
  Fd fd(openat(at, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return why = open_failure(leaf, errno), -1;
  if (fstat(fd.get(), &after) != 0) return why = std::strerror(errno), -1;
  if (!acceptable(after, kind, why)) return -1;
  if (after.st_ino != before.st_ino || after.st_dev != before.st_dev) return why = "changed while it was opened", -1;
  return fd.release();
}

bool read_at(int dirfd, const std::string& name, Kind kind, std::string& bytes, std::string& why) {
  Fd fd(open_at(dirfd, name, kind, why));
  if (!fd) return false;
  bytes.clear();
  // Room for the whole file at once: growing the text as it is read would take twice its size.
  struct stat st;
  if (fstat(fd.get(), &st) == 0) bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
  const int e = kitio::read_rest(fd.get(), bytes, bound(kind));
  if (e == EFBIG) why = std::string("grew past the bound of ") + rule(kind).article + " " + rule(kind).name + " as it was read";
  else if (e != 0) why = std::strerror(e);
  if (e != 0) bytes.clear();
  return e == 0;
}

bool read_path(const std::string& path, Kind kind, std::string& bytes, std::string& why) {
  Fd dir(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return why = open_failure(folder_of(path), errno), false;
  return read_at(dir.get(), name_of(path), kind, bytes, why);
}

}  // namespace kit::problem_file

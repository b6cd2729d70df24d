/*
 * Builds and tears down the folders a run works in, and moves files in and out of them. The
 * helpers take an open folder's descriptor and a single name, so recursion in remove_at and
 * hand_over goes from descriptor to descriptor rather than through longer paths. Scratch sits on
 * top: fresh clears what was there, mounts a tmpfs if private_mounts allows it, and opens the
 * folder; clear undoes this by unmounting or by remove_tree. The outcome of private_mounts is kept
 * in the process's slot, so all Scratch objects of one process share it.
 */
#include "base/stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/path.h"
#include "base/slot.h"
#include "kitio.h"

namespace kit::stage {

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_dir(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int open_dir_at(int dirfd, const std::string& name) {
  return openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> entries_at(int dirfd) {
  std::vector<std::string> names;
  // Opening "." anew gives the listing a read position of its own, so `dirfd` stays open and can
  // be listed again. A folder that cannot be opened gives an empty list, the same as an empty
  // folder.
  Fd fd(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return names;
  DIR* d = fdopendir(fd.get());
  if (!d) return names;
  fd.release();  // the stream's now, closed with it
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

std::string find_name_at(int dirfd, const std::string& name) {
  // A folder lists its entries in an order of its own (on tmpfs the newest first), so the
  // variant is chosen by bytes, as the programs' own lookup chooses it.
  std::string found;
  for (const std::string& e : entries_at(dirfd)) {
    if (e == name) return e;
    // With OUT.txt and Out.txt present and out.txt asked for, OUT.txt wins in either listing
    // order, since 'U' sorts before 'u'.
    if (kitio::same_name(e, name) && (found.empty() || e < found)) found = e;
  }
  return found;
}

bool remove_at(int dirfd, const std::string& name) {
  struct stat st;
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    // A folder the contestant closed to everyone: its owner (or root) opens it again first.
    if ((st.st_mode & 0700) != 0700) fchmodat(dirfd, name.c_str(), 0700, 0);
    Fd sub(open_dir_at(dirfd, name));
    if (!sub) return false;
    bool ok = true;
    // The removal stands before `&& ok`, so one failure does not stop the rest from being removed.
    // A folder that could not be listed looks empty here, and the unlinkat below then fails if it
    // holds anything.
    for (const std::string& e : entries_at(sub.get())) ok = remove_at(sub.get(), e) && ok;
    sub.reset();
    return ok && (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
  }
  return unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool remove_tree(const std::string& path) {
  // Only the last part of the path is kept from being followed as a link; the folder above it is
  // opened as given.
  Fd fd(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno == ENOENT;
  return remove_at(fd.get(), name_of(path));
}

namespace {

bool stopped(int stop_fd) {
  struct pollfd p = {stop_fd, POLLIN, 0};
  return stop_fd >= 0 && poll(&p, 1, 0) > 0;
}

// Copies from `in` to `out` until the end, `max_bytes` (when 0 or more) or a stop.
bool copy_blocks(int in, int out, long long max_bytes, int stop_fd) {
  char buf[65536];
  // A negative bound never reaches 0, so the copy runs to the end of the input. With 100000, the
  // reads ask for 65536 and then 34464 bytes if each is filled; reaching the bound counts as
  // success, even if input remains.
  for (long long left = max_bytes; left != 0;) {
    if (stopped(stop_fd)) return errno = EINTR, false;
    std::size_t want = left < 0 || left > static_cast<long long>(sizeof buf) ? sizeof buf : static_cast<std::size_t>(left);
    ssize_t n = read(in, buf, want);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || write(out, buf, static_cast<std::size_t>(n)) != n) return false;
    if (left > 0) left -= n;
  }
  return true;
}

}  // namespace

bool copy_fd_at(int in, int to_dir, const std::string& to, mode_t mode, bool chown_to, uid_t uid, gid_t gid,
                long long max_bytes, int stop_fd) {
  Fd out(openat(to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!out) return false;
  // The mode is set again because the umask may have cut the one given to openat, and after the
  // owner because a change of owner can clear set-id bits.
  bool ok = (!chown_to || fchown(out.get(), uid, gid) == 0) && fchmod(out.get(), mode) == 0 &&
            copy_blocks(in, out.get(), max_bytes, stop_fd);
  // The file's last write error may show only when it is closed.
  ok = out.close() && ok;
  if (!ok) {
    const int e = errno;
    // O_EXCL made the open fail on an existing name, so the file removed here is one this call
    // created.
    unlinkat(to_dir, to.c_str(), 0);
    errno = e;
  }
  return ok;
}

bool copy_file_at(int from_dir, const std::string& from, int to_dir, const std::string& to, mode_t mode,
                  bool chown_to, uid_t uid, gid_t gid, long long max_bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the type is checked on the
  // descriptor afterwards.
  Fd in(openat(from_dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) return false;
  struct stat st;
  return fstat(in.get(), &st) == 0 && S_ISREG(st.st_mode) &&
         copy_fd_at(in.get(), to_dir, to, mode, chown_to, uid, gid, max_bytes);
}

int open_output(int dirfd, const std::string& name, std::string& why) {
  Fd fd(openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    why = errno == ELOOP ? "is a link" : std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = "is a folder";
  else if (S_ISFIFO(st.st_mode)) why = "is a FIFO";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) why = "is a device";
  else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
  else if (st.st_nlink != 1) why = "has more than one hard link";
  else return fd.release();
  return -1;
}

// Goes depth first and gives a folder away after its entries. A failure is remembered while the
// remaining entries are still handled.
bool hand_over(int dirfd, uid_t uid, gid_t gid) {
  bool ok = true;
  for (const std::string& e : entries_at(dirfd)) {
    struct stat st;
    if (fstatat(dirfd, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(open_dir_at(dirfd, e));
      ok = sub && hand_over(sub.get(), uid, gid) && ok;
    } else {
      ok = fchownat(dirfd, e.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    }
  }
  return fchown(dirfd, uid, gid) == 0 && ok;
}

bool make_mounts_private() {
  // The order matters: without the new namespace, the change to slave would apply to the mounts
  // shared with other processes. As slaves, the mounts still receive the host's changes but send
  // none back.
  return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0;
}

bool private_mounts() {
  std::optional<bool>& done = slot().private_mounts;
  // A failure is stored too, so it is not tried again in this process; a forked process starts
  // with an empty slot and tries for itself.
  if (!done) done = make_mounts_private();
  return *done;
}

Scratch::~Scratch() {
  std::string ignored;
  clear(ignored);
  // After an unmount the bare mount point is still there and goes here; after remove_tree it is
  // already gone and this fails harmlessly.
  rmdir(path_.c_str());
}

bool Scratch::fresh(long size_mib, std::string& error) {
  if (!clear(error)) return false;
  if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (private_mounts()) {
    std::string options = "size=" + std::to_string(size_mib) + "m,nr_inodes=4096,mode=0700";
    if (mount("kit-box", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error = "cannot mount the scratch folder " + path_ + ": " + std::strerror(errno);
      return false;
    }
    // Set before the folder is opened, so that if the open fails the next clear still unmounts.
    mounted_ = true;
  }
  // Opened after the mount, since a descriptor taken earlier would refer to the folder underneath
  // the tmpfs.
  fd_.reset(open_dir(path_));
  if (!fd_) {
    error = "cannot open the scratch folder " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (!mounted_ && !entries_at(fd_.get()).empty()) {
    error = "the scratch folder " + path_ + " is not empty";
    return false;
  }
  return true;
}

bool Scratch::clear(std::string& error) {
  fd_.reset();
  if (mounted_) {
    // MNT_DETACH takes the mount out of the tree even while something still uses it. On failure
    // `mounted_` stays true, so a later clear tries the unmount again instead of deleting through
    // the mount.
    if (umount2(path_.c_str(), MNT_DETACH) != 0) {
      error = "cannot unmount the scratch folder " + path_ + ": " + std::strerror(errno);
      return false;
    }
    mounted_ = false;
    return true;
  }
  if (!remove_tree(path_)) {
    error = "cannot empty the scratch folder " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kit::stage

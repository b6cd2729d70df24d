#include "base/workdir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/stage.h"

namespace kit {

std::string temp_parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

WorkDir::~WorkDir() { remove(); }

WorkDir::WorkDir(WorkDir&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

WorkDir& WorkDir::operator=(WorkDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

bool WorkDir::make(const std::string& prefix, std::string& error, const std::string& parent) {
  remove();
  std::string tmpl = (parent.empty() ? temp_parent() : parent) + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error = std::string("cannot make a scratch folder: ") + std::strerror(errno);
    return false;
  }
  path_ = buf.data();
  return true;
}

namespace {

// Everything in the open scratch folder but its owner mark, which goes last with the folder:
// a kit killed while it removes a folder leaves one still marked, for the next kit to remove.
void empty_but_the_mark(int dirfd) {
  for (const std::string& e : stage::entries_at(dirfd))
    if (e != owner_mark) stage::remove_at(dirfd, e);
}

}  // namespace

bool WorkDir::remove() {
  if (path_.empty()) return owner_.reset(), true;
  if (Fd dir{stage::open_dir(path_)}) empty_but_the_mark(dir.get());
  owner_.reset();
  const bool ok = stage::remove_tree(path_);
  path_.clear();
  return ok;
}

const char* const owner_mark = ".kit-owner";
const char* const making_mark = ".kit-owner-new";

bool WorkDir::mark_owner() {
  Fd dir(stage::open_dir(path_));
  if (!dir) return false;
  // The mark takes its name only once it is locked. Made under its own name, it stood unlocked
  // for a moment, and another kit sweeping just then took the folder for a killed kit's and
  // removed it under this one's workers.
  owner_.reset(openat(dir.get(), making_mark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return owner_ && flock(owner_.get(), LOCK_EX | LOCK_NB) == 0 &&
         renameat(dir.get(), making_mark, dir.get(), owner_mark) == 0;
}

namespace {

// A kit killed between making its folder and marking it leaves it unmarked: empty, or with
// the mark it was making, which no process holds. Such a folder is taken for stale only once
// it is this old: a kit making its own is between the steps for microseconds, never for seconds.
constexpr time_t unmarked_grace_s = 2;

// The unmarked folder `dir` was left by a kit killed while it made the folder or its mark.
bool unmarked_and_left(int dir, time_t changed) {
  if (changed + unmarked_grace_s >= time(nullptr)) return false;
  const std::vector<std::string> in = stage::entries_at(dir);
  if (in.empty()) return true;
  if (in.size() != 1 || in[0] != making_mark) return false;
  Fd making(openat(dir, making_mark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  return making && fstat(making.get(), &st) == 0 && S_ISREG(st.st_mode) && flock(making.get(), LOCK_EX | LOCK_NB) == 0;
}

// The folder `name` of `parent` is a scratch folder of this user's whose owner has ended.
bool stale(int parent, const std::string& name) {
  Fd dir(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!dir || fstat(dir.get(), &st) != 0 || st.st_uid != geteuid()) return false;
  const time_t changed = st.st_mtime;
  Fd mark(openat(dir.get(), owner_mark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!mark && errno == ENOENT) return unmarked_and_left(dir.get(), changed);
  if (!mark || fstat(mark.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The lock is let go when the last process holding it ends, however it ended.
  return flock(mark.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

int remove_stale_scratch(const std::string& prefix) {
  Fd parent(stage::open_dir(temp_parent()));
  if (!parent) return 0;
  int removed = 0;
  for (const std::string& name : stage::entries_at(parent.get()))
    if (name.rfind(prefix + "-", 0) == 0 && stale(parent.get(), name)) {
      if (Fd dir{stage::open_dir_at(parent.get(), name)}) empty_but_the_mark(dir.get());
      if (stage::remove_at(parent.get(), name)) ++removed;
    }
  return removed;
}

}  // namespace kit

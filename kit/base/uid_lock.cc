/*
 * Finds a run of uids by trying to lock one file per uid, counting upwards, and keeps each locked
 * file open in `held_`. take() drops what it held, has open_folder() check the folder, then calls
 * lock() for one uid after another. Without `exact` a busy uid restarts the run behind it; with
 * `exact` the busy ones are gathered for the error.
 */
#include "base/uid_lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kit {

bool UidLocks::open_folder(std::string& error) {
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make the folder of uid locks " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  dir_.reset(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Owner and mode are read from the open folder, the same one lock() opens its files in, so
  // renaming the path in between changes nothing.
  struct stat st;
  if (!dir_ || fstat(dir_.get(), &st) != 0) {
    error = "cannot open the folder of uid locks " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  // Anyone else who could write there could take the locks away, or plant a file in their place.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    error = "the folder of uid locks " + folder_ + " is not the kit user's alone (mode 0700)";
    return false;
  }
  return true;
}

int UidLocks::lock(long uid, std::string& error) {
  const std::string name = "uid-" + std::to_string(uid);
  Fd fd(openat(dir_.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot open the uid lock " + folder_ + "/" + name + ": " + (fd ? "not a file" : std::strerror(errno));
    return -1;
  }
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return 0;
    error = "cannot lock " + folder_ + "/" + name + ": " + std::strerror(errno);
    return -1;
  }
  // The lock lasts as long as this open file, so the descriptor has to be stored; clearing `held_`
  // is what gives the locks up.
  held_.push_back(std::move(fd));
  return 1;
}

bool UidLocks::take(long first, int count, bool exact, long last, std::string& error) {
  held_.clear();
  if (!open_folder(error)) return false;
  std::string busy;
  int busy_count = 0;
  first_ = first;
  for (long uid = first; static_cast<long>(held_.size()) < count; ++uid) {
    if (exact && uid >= first + count) break;
    // The uids still needed must fit below `last`. With count 3 and last 102, a run from 100 that
    // holds one asks at uid 101 for 101 + 2 - 1 = 102, which fits; a run starting afresh at 101
    // would need 103.
    if (uid + (count - static_cast<long>(held_.size())) - 1 > last) {
      error = "no " + std::to_string(count) + " free uids in a row from " + std::to_string(first) + " to " +
              std::to_string(last);
      return false;
    }
    const int got = lock(uid, error);
    if (got < 0) return false;
    if (got == 1) continue;
    if (exact) {
      busy += (busy.empty() ? "" : ", ") + std::to_string(uid);
      ++busy_count;
      continue;
    }
    // A held uid in the run: the run starts again after it.
    held_.clear();
    first_ = uid + 1;
  }
  if (!busy.empty()) {
    held_.clear();
    const bool several = busy_count > 1;
    error = (several ? "uids " : "uid ") + busy + (several ? " are" : " is") + " in use by another kit run";
    return false;
  }
  return true;
}

}  // namespace kit

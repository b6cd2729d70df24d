#include "store/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kit::store {

namespace {

std::string holder(int fd) {
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string pid(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() ? "unknown" : pid;
}

// A kit killed by SIGKILL lets go of the lock only when the last of its workers has died,
// a moment after it (each is killed as its kit dies): while the kit named in the lock file
// is gone, its lock is waited for this long, so that the same command run again at once
// goes on instead of refusing.
constexpr int orphan_wait_ms = 5000;

bool holder_gone(int fd) {
  const std::string pid = holder(fd);
  char* end = nullptr;
  const long n = std::strtol(pid.c_str(), &end, 10);
  return n > 0 && *end == '\0' && kill(static_cast<pid_t>(n), 0) != 0 && errno == ESRCH;
}

// The lock taken, waiting while its holder is a kit that is gone; false with errno set.
bool lock_waiting_for_orphans(int fd) {
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || waited >= orphan_wait_ms || !holder_gone(fd)) return false;
    usleep(10000);
  }
}

}  // namespace

bool Lock::take(const std::string& path, std::string& error, bool& in_use) {
  in_use = false;
  const std::string file = path + ".lock";
  // Close-on-exec: no contestant or compiler holds it; the kit's workers, forked, share it.
  // Never through a link, nor a FIFO or device: the file is emptied below.
  fd_.reset(open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat st;
  if (fd_ && (fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    fd_.reset();
    return error = "cannot write " + file + ": not a regular file", false;
  }
  if (!fd_) return error = "cannot write " + file + ": " + std::strerror(errno), false;
  if (!lock_waiting_for_orphans(fd_.get())) {
    in_use = errno == EWOULDBLOCK;
    error = in_use ? "the store " + path + " is in use by another kit (pid " + holder(fd_.get()) + ")"
                   : "cannot lock " + file + ": " + std::strerror(errno);
    fd_.reset();
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd_.get(), 0) != 0 || pwrite(fd_.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    return error = "cannot write " + file + ": " + std::strerror(errno), false;
  return true;
}

}  // namespace kit::store

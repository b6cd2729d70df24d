/*
 * Gathers text in memory and writes it in large blocks, at 64 KiB pending, at a flush, at close or
 * on destruction. The first errno stays in err_ and stops later writes.
 */
#include "kitio_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kitio {

Out::~Out() { flush(); }

void Out::put(const char* s, std::size_t n) {
  pend_.append(s, n);
  if (pend_.size() >= 65536) flush();
}

void Out::line(const std::string& s) {
  put(s);
  put("\r\n", 2);
}

bool Out::flush() {
  std::size_t done = 0;
  while (!err_ && done < pend_.size()) {
    ssize_t n = write(fd_, pend_.data() + done, pend_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes would be repeated forever, so it ends the loop as a full disk.
    if (n <= 0) { err_ = n < 0 ? errno : ENOSPC; break; }
    done += static_cast<std::size_t>(n);
  }
  pend_.clear();
  return !err_;
}

bool Out::close(bool sync) {
  flush();
  if (sync && !err_) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd_) != 0) err_ = errno;
  }
  if (fd_ >= 0 && ::close(fd_) != 0 && !err_) err_ = errno;
  fd_ = -1;
  return !err_;
}

}  // namespace kitio

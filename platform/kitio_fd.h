// An open file descriptor that one owner holds: closed when the owner lets it go, so that no
// path of a function, early return or exception included, leaves one open or closes one twice.
#pragma once

#include <unistd.h>

#include <utility>

namespace kitio {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  explicit operator bool() const { return ok(); }

  // Gives the descriptor up without closing it; -1 is left behind.
  int release() { return std::exchange(fd_, -1); }

  // Closes what is held (if anything) and holds `fd` instead. A close that fails is not
  // retried: on Linux the descriptor is gone either way.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes now and tells whether the close itself succeeded (a written file's last error
  // may show only here).
  bool close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_ = -1;
};

}  // namespace kitio

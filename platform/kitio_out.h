#pragma once

#include <cstddef>
#include <string>

namespace kitio {

// Buffered output that keeps its first failure, so that a program checks once, at close.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void put(const char* s, std::size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  // `s` followed by CR LF, the line end of every text the kit writes.
  void line(const std::string& s);
  // Writes what is pending; false once any write failed.
  bool flush();
  // Flushes, then (for a regular file) syncs it to disk and closes it; false on any failure.
  bool close(bool sync = false);
  int error() const { return err_; }

 private:
  int fd_;
  std::string pend_;
  int err_ = 0;
};

}  // namespace kitio

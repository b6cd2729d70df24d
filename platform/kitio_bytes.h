#pragma once

#include <cstddef>

namespace kitio {

// Buffered bytes of an open file or of memory. The rules of text (line ends, the
// end-of-text byte) live in the readers built on it.
class Bytes {
 public:
  static constexpr int end = -1;   // no byte left
  static constexpr int fail = -2;  // the read failed: error() holds the errno

  explicit Bytes(int fd) : fd_(fd) {}
  Bytes(const void* data, std::size_t size);

  int peek() { return pos_ < len_ ? (mem_ ? mem_[pos_] : buf_[pos_]) : refill(); }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  int error() const { return err_; }
  // Bytes handed out so far.
  long offset() const { return base_ + static_cast<long>(pos_); }

 private:
  bool fill();
  int refill();

  int fd_ = -1;
  const unsigned char* mem_ = nullptr;
  unsigned char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  long base_ = 0;
  int err_ = 0;
  bool done_ = false;
};

}  // namespace kitio

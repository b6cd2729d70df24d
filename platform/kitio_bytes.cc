/*
 * Slow path of the buffered reader: peek() comes here once its bytes run out, and the refill's
 * outcome becomes a byte, end or fail.
 */
#include "kitio_bytes.h"

#include <unistd.h>

#include <cerrno>

namespace kitio {

Bytes::Bytes(const void* data, std::size_t size)
    : mem_(static_cast<const unsigned char*>(data)), len_(size) {}

bool Bytes::fill() {
  if (done_ || mem_) { done_ = true; return false; }
  // Added before len_ is cleared, so that offset() keeps counting across buffers.
  base_ += static_cast<long>(len_);
  pos_ = len_ = 0;
  for (;;) {
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n > 0) { len_ = static_cast<std::size_t>(n); return true; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err_ = errno;
    done_ = true;
    return false;
  }
}

int Bytes::refill() {
  if (!fill()) return err_ ? fail : end;
  return mem_ ? mem_[pos_] : buf_[pos_];
}

}  // namespace kitio

// The kit's descriptors are held by the platform's Fd; here, pipes made of two of them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "kitio_fd.h"

namespace kit {

using kitio::Fd;

// Both ends of a new pipe, with `flags` (O_CLOEXEC, O_NONBLOCK ...); both empty on failure.
struct Pipe {
  Fd read, write;
};
inline bool make_pipe(Pipe& p, int flags) {
  int fds[2];
  if (::pipe2(fds, flags) != 0) return false;
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return true;
}

}  // namespace kit

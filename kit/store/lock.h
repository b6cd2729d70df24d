// The store is one round's: a kit that writes it holds a lock beside it (FILE.lock, which
// names the holder's pid) for as long as the kit runs, so that a second kit cannot write the
// same results meanwhile. The lock goes with the process (flock): a killed kit holds nothing.
#pragma once

#include <string>

#include "base/fd.h"

namespace kit::store {

class Lock {
 public:
  // Takes the lock of the store at `path`; false, with `error` and `in_use` set when another
  // kit holds it ("... is in use by another kit (pid N)"), or with `error` alone when the
  // lock file cannot be made.
  bool take(const std::string& path, std::string& error, bool& in_use);
  // The lock's open file; -1 when none is held.
  int fd() const { return fd_ ? fd_.get() : -1; }

 private:
  Fd fd_;
};

}  // namespace kit::store

// The uids of one kit process's run slots, each held by a lock for the life of the process and
// of its workers: two kit runs on one host never run contestants under one uid, whose
// processes the kernel counts together (RLIMIT_NPROC is per uid over the whole host).
//
// A lock is flock on one file per uid in a folder of root's alone ("/run/kit/uid-60000"). The
// lock goes with the open file, which the workers inherit by fork and which no exec keeps
// (O_CLOEXEC): it ends when the kit and every worker have ended, however they end.
#pragma once

#include <string>
#include <vector>

#include "base/fd.h"

namespace kit {

class UidLocks {
 public:
  explicit UidLocks(std::string folder = "/run/kit") : folder_(std::move(folder)) {}

  // Takes `count` uids in a row from `first`. With `exact` only those, else the first run of
  // `count` free uids from `first` up to `last`. False with `error` when they cannot be taken:
  // the folder is not root's alone, or (with `exact`) some are held, which the error names.
  bool take(long first, int count, bool exact, long last, std::string& error);
  // The first uid taken.
  long first() const { return first_; }

 private:
  // Opens the folder, making it when it is not there; never through a link.
  bool open_folder(std::string& error);
  // 1: the lock on `uid` is now held in `held_`; 0: another holds it; -1: error.
  int lock(long uid, std::string& error);

  std::string folder_;
  Fd dir_;
  std::vector<Fd> held_;
  long first_ = 0;
};

}  // namespace kit

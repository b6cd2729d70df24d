// Children that are ending on their own, reaped once they have ended: nobody waits on their
// end (their namespaces and mounts let go of), and none is left unreaped.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <vector>

namespace kit {

class Ending {
 public:
  Ending() = default;
  Ending(const Ending&) = delete;
  Ending& operator=(const Ending&) = delete;
  // Every one still there is waited for.
  ~Ending() { reap(true); }

  // `pid`, a child of this process that is ending, to be reaped later.
  void add(pid_t pid);
  // Those that have ended, reaped; the others are left for later.
  void reap_ended() { reap(false); }

 private:
  void reap(bool wait);
  std::mutex lock_;
  std::vector<pid_t> pids_;
};

}  // namespace kit

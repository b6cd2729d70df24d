/*
 * Holds child pids under one lock and drops each once waitpid has reaped it or fails for good.
 */
#include "base/ending.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstddef>

namespace kit {

void Ending::add(pid_t pid) {
  std::lock_guard<std::mutex> hold(lock_);
  pids_.push_back(pid);
}

void Ending::reap(bool wait) {
  std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t k = 0; k < pids_.size();) {
    const pid_t got = waitpid(pids_[k], nullptr, wait ? 0 : WNOHANG);
    // Zero means still running, so the pid stays; erasing moves the next pid into slot k, hence no
    // increment there.
    if (got == 0 || (got < 0 && errno == EINTR)) ++k;
    else pids_.erase(pids_.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace kit

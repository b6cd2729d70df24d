// A child that makes something only a process of its own can make (a namespace), tells how
// it went, and waits: the kit opens what it made through /proc/PID/ and then ends it.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "base/fd.h"

namespace kit::sandbox {

enum class Held { ran, no_pipe, no_child };  // errno tells why for the last two

// Runs `make` in the child, which returns what it tells the kit (a plain value); then
// `take(pid, told)` in the kit while the child still lives, `told` null when it told nothing.
template <class Told, class Make, class Take>
Held hold_child(Make make, Take take) {
  static_assert(std::is_trivially_copyable_v<Told>, "the child's word goes through a pipe");
  Pipe p;
  if (!make_pipe(p, O_CLOEXEC)) return Held::no_pipe;
  const pid_t kit = getpid();
  pid_t pid = fork();
  if (pid < 0) return Held::no_child;
  if (pid == 0) {
    // Should the kit die first, nothing is left waiting: a kit that died before the line
    // below could ask for it has already left this child to another parent.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != kit) _exit(0);
    Told told = make();
    ssize_t n = write(p.write.get(), &told, sizeof told);
    (void)n;
    for (;;) pause();
  }
  p.write.reset();
  Told told{};
  const bool heard = read(p.read.get(), &told, sizeof told) == static_cast<ssize_t>(sizeof told);
  take(pid, heard ? &told : nullptr);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  return Held::ran;
}

}  // namespace kit::sandbox

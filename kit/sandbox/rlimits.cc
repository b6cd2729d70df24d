#include "sandbox/rlimits.h"

#include <sys/resource.h>

#include <cmath>

namespace kit::sandbox {

namespace {

void limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit r;
  r.rlim_cur = soft;
  r.rlim_max = hard;
  setrlimit(resource, &r);
}

void limit(int resource, rlim_t value) { limit(resource, value, value); }

}  // namespace

void apply_rlimits(const Limits& l, bool whole_tree, bool one_process) {
  limit(RLIMIT_CORE, 0);
  // Whole seconds only: the runner watches the exact limit; this ends a process that escapes it.
  const rlim_t cpu = static_cast<rlim_t>(std::ceil(l.cpu_s)) + 1;
  limit(RLIMIT_CPU, cpu, cpu + 1);
  limit(RLIMIT_FSIZE, static_cast<rlim_t>(l.output_bytes()));
  limit(RLIMIT_NOFILE, 128);
  limit(RLIMIT_MEMLOCK, 0);
  limit(RLIMIT_MSGQUEUE, 0);
  const rlim_t memory = l.memory_mib > 0 ? static_cast<rlim_t>(l.memory_bytes()) : RLIM_INFINITY;
  // The stack may grow as far as memory allows, as contest judges have it.
  limit(RLIMIT_STACK, memory);
  if (!whole_tree) {
    // Limits per process cannot hold a tree: a sandboxed run without a control group is one
    // process (the count is the user's, and the kit's own processes are counted already).
    limit(RLIMIT_AS, memory);
    limit(RLIMIT_NPROC, one_process ? 1 : static_cast<rlim_t>(l.processes));
  } else {
    // The uid is the slot's own: this counts only the run's processes, as pids.max does.
    limit(RLIMIT_NPROC, static_cast<rlim_t>(l.processes) + 1);
  }
}

}  // namespace kit::sandbox

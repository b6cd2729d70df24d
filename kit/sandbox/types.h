// How one run of an untrusted program is limited, how it ended, and which protections this
// machine gives it: the sandbox's own words, which the kit's judging and records use as they are.
#pragma once

#include <string>

#include "base/units.h"

namespace kit {

struct Limits {
  double cpu_s = 1.0;     // CPU time
  double wall_s = 0;      // wall time; 0 means 2 x CPU + 1 s
  long memory_mib = 256;  // memory of the whole run (address space without cgroups); 0 for no limit
  long output_mib = 16;   // size of any file written
  int processes = 64;     // processes of the whole run

  // The wall time a run gets: the one given, or enough for the CPU limit and a wait or two.
  double wall() const { return wall_s > 0 ? wall_s : 2 * cpu_s + 1; }
  // A run used more CPU than it may: the one rule for every place that tells the CPU verdict.
  bool cpu_over(double used_s) const { return used_s > cpu_s; }
  long long memory_bytes() const { return mib_to_bytes(memory_mib); }
  long long output_bytes() const { return mib_to_bytes(output_mib); }
};

// sandbox_error: the kit could not set the run up, never the program's fault; cancelled: the
// kit was interrupted while it ran.
enum class Ended { exited, cpu_limit, wall_limit, memory_limit, output_limit, signal, not_started, sandbox_error,
                   cancelled };

struct RunResult {
  Ended ended = Ended::not_started;
  int code = 0;     // exit code, for exited
  int signal = 0;   // the signal, where one ended the run
  double cpu_s = 0, wall_s = 0;
  long peak_kib = 0;
  long stdout_bytes = 0;  // what the program wrote to standard output, when it was counted
  std::string detail;  // why it could not start
};

// "exit 0", "time limit (CPU)", "signal 11 (SIGSEGV)" ...
std::string describe(const RunResult& r);
// The same as one JSON word: "exited", "time-limit", ...
const char* status_word(Ended e);

// One protection of the sandbox, as checked on this machine before anything ran.
struct Protection {
  // Which one it is, for the kit's policy; `name` is for people.
  enum Id { namespaces, network, filter, view, limits, user, scratch, memory_killer };
  Id id;
  std::string name;    // "mount namespace", "cgroup memory", ...
  bool held = false;
  std::string detail;  // why it does not hold, or how it is made
};

}  // namespace kit

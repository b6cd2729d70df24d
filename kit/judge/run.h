// How one run of an untrusted program is limited, and how it ended. The sandbox (sandbox/)
// makes the run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit {

struct Limits {
  double cpu_s = 1.0;     // CPU time
  double wall_s = 0;      // wall time; 0 means 2 x CPU + 1 s
  long memory_mib = 256;  // memory of the whole run (address space without cgroups); 0 for no limit
  long output_mib = 16;   // size of any file written
  int processes = 64;     // processes of the whole run
};

// The wall time of a run under `l`: its own, or 2 x CPU + 1 s where it is left at 0.
inline double wall_time(const Limits& l) { return l.wall_s > 0 ? l.wall_s : 2 * l.cpu_s + 1; }

struct Identity {
  bool drop = false;     // run as uid/gid instead of the runner
  uid_t uid = 0;
  gid_t gid = 0;
  bool isolate = false;  // in the sandbox's namespaces, with its view and control group
  int cancel_fd = -1;    // readable once every run must stop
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
  std::string detail;  // why it could not start
};

// Runs `argv` in `dir` with no standard input and no console, under the limits, in the sandbox
// when `id.isolate` (argv[0] then a path inside its view). `output` is the file whose size the
// output limit is judged on, in any letter case.
RunResult run_limited(const std::vector<std::string>& argv, const std::string& dir, const Limits& limits,
                      const Identity& id, const std::string& output);

// "exit 0", "time limit (CPU)", "signal 11 (SIGSEGV)" ...
std::string describe(const RunResult& r);
// The same as one JSON word: "exited", "time-limit", ...
const char* status_word(Ended e);

}  // namespace kit

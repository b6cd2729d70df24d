// Running one untrusted program under limits, in a folder of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit {

struct Limits {
  double cpu_s = 1.0;     // CPU time
  double wall_s = 0;      // wall time; 0 means 2 x CPU + 1 s
  long memory_mib = 256;  // address space; 0 for no limit
  long output_mib = 16;   // size of any file written
  int processes = 64;     // processes of the user it runs as
};

struct Identity {
  bool drop = false;  // run as uid/gid instead of the runner
  uid_t uid = 0;
  gid_t gid = 0;
};

enum class Ended { exited, cpu_limit, wall_limit, memory_limit, output_limit, signal, not_started };

struct RunResult {
  Ended ended = Ended::not_started;
  int code = 0;     // exit code, for exited
  int signal = 0;   // the signal, where one ended the run
  double cpu_s = 0, wall_s = 0;
  long peak_kib = 0;
  bool network_isolated = false;
  std::string detail;  // why it could not start
};

// Runs `argv` in `dir` with no standard input and no console, under the limits; kills its
// whole process group at the end. `output` is the file whose size the output limit is judged on.
RunResult run_limited(const std::vector<std::string>& argv, const std::string& dir, const Limits& limits,
                      const Identity& id, const std::string& output);

// "exit 0", "time limit (CPU)", "signal 11 (SIGSEGV)" ...
std::string describe(const RunResult& r);
// The same as one JSON word: "exited", "time-limit", ...
const char* status_word(Ended e);

// Called from a signal handler: the run in progress ends at once.
void cancel_runs();

}  // namespace kit

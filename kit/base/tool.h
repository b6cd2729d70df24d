// Running one of the kit's own programs (a grader, the score report, a solver) as a plain
// child: no standard input, its standard output captured.
#pragma once

#include <string>
#include <vector>

namespace kit {

struct ToolRun {
  std::string out;  // what it printed on standard output
  int code = -1;    // its exit code, 128 + the signal that ended it; -1: it could not be started
};

// Runs `argv` (argv[0] a path) in the folder `dir`, waits for it, and returns what it printed.
// Standard error goes to `stderr_fd` when that is not -1, else stays the kit's own.
ToolRun run_tool(const std::vector<std::string>& argv, const std::string& dir, int stderr_fd = -1);

}  // namespace kit

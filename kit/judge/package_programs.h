// A package's own programs (its input and output validators): compiled once with the kit's
// languages, each into a folder of its own, and run in the sandbox like any contestant, for
// judges' code has faults too.
#pragma once

#include <string>
#include <vector>

#include "judge/run.h"
#include "problems/package.h"

namespace kit {

// A compiled program: its command with its folder as the host sees it, and the language's binds.
struct JudgeProgram {
  std::string path;  // below the package, for messages
  std::vector<std::string> command;
  std::vector<std::string> binds;
};

// Compiles `prog` of the package (one source file, or a folder holding one) in `work`. False,
// with `error` (the compiler's first lines), when it cannot be built.
bool build_program(const problems::ProblemPackage& p, const problems::PackageProgram& prog, const std::string& work,
                   const Identity& id, JudgeProgram& out, std::string& error);

// One run of a judge program in the sandbox: `box` its working folder (seen as /box), its
// folder seen read-only at the program view, standard input from `stdin_fd`, standard output
// and error together into `said` (its first 4 KiB).
struct JudgeRun {
  RunResult run;
  std::string said;
};
JudgeRun run_program(const JudgeProgram& prog, const std::vector<std::string>& args, const std::string& box,
                     int stdin_fd, const Limits& limits, const Identity& id, const std::string& scratch);

// The limits a package's validators run under: validation_time (CPU, default 60 s),
// validation_memory (default 1024 MiB), validation_output (8 MiB).
Limits validator_limits(const problems::ProblemPackage& p);

}  // namespace kit

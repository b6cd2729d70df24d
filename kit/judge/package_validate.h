// A package's output validator on one test's output: the default validator, run in the kit,
// or the package's own, compiled beforehand and run in the sandbox.
#pragma once

#include <optional>
#include <string>

#include "frame.h"
#include "judge/grade.h"
#include "sandbox/sandbox.h"
#include "problems/package.h"

namespace kit {

struct Validation {
  bool accepted = false;
  std::string message;  // why it was not accepted, in one line, as the validator said it
  std::string failure;  // set when the validator could not judge: a judge error, the kit's failure
  std::optional<double> score;  // what its score.txt says, when it wrote one
};

// The output of test `index` of `p` (open as `pkg_fd`) judged. The package's own validator
// runs as `PROG INPUT ANSWER FEEDBACK_DIR/ [flags] < output` in a fresh box of o.work, under
// the package's validation limits: exit 42 accepts, 43 rejects (judgemessage.txt says why),
// anything else, a signal or a limit is a failure, never a verdict.
Validation validate_output(const problems::ProblemPackage& p, int pkg_fd, int index, const std::string& output,
                           const Options& o);

// An interactive test: the package's validator (`PROG INPUT ANSWER FEEDBACK_DIR/ [flags]`) and
// the contestant's run `submission` joined by pipes, each in its own sandbox run. The verdict
// is the interaction's; a validator that crashes, exits otherwise or runs out of its limits is
// a failure, never a verdict.
struct Interaction {
  RunResult run;  // the contestant's
  grader::Verdict verdict = grader::Verdict::kit_failure;
  std::string message;  // judgemessage.txt, in one line
  std::string failure;
};
Interaction interact(const problems::ProblemPackage& p, int pkg_fd, int index, const sandbox::Request& submission,
                     const Options& o);

}  // namespace kit

// A package's output validator on one test's output: the default validator, run in the kit,
// or the package's own, compiled beforehand and run in the sandbox.
#pragma once

#include <string>

#include "judge/grade.h"
#include "problems/package.h"

namespace kit {

struct Validation {
  bool accepted = false;
  std::string message;  // why it was not accepted, in one line, as the validator said it
  std::string failure;  // set when the validator could not judge: a judge error, the kit's failure
};

// The output of test `index` of `p` (open as `pkg_fd`) judged.
Validation validate_output(const problems::ProblemPackage& p, int pkg_fd, int index, const std::string& output,
                           const Options& o);

}  // namespace kit

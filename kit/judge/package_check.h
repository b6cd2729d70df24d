// What grading a package needs before any contestant runs: its output validator built, and
// every test's input checked by every input validator of the package (exit 42 accepts it), as
// the kit's problems' tests are checked by the kit's validators.
#pragma once

#include <string>
#include <vector>

#include "judge/grade.h"

namespace kit {

// Builds o.package's output validator into o.validator, and, with `check_inputs`, runs its
// input validators on every test, samples too, each with its group's input_validator_flags,
// each run in the sandbox as o.identity under the package's validation limits. False, with
// one line for each fault in `errors` ("PKG/data/secret/1.in: refused by
// input_validators/v.py (exit 1): line 2: too big").
bool prepare_package(Options& o, const std::string& work, bool check_inputs, std::vector<std::string>& errors);

// The time limit of a package that sets none, where none was given: its accepted submissions
// (and, 2023-07, its time_limit_exceeded ones) built and run on every test at a generous limit
// (10 s), and the format's rule (package_time_limit.h) applied to their CPU times, into
// o.limits.cpu_s. `said` tells how it came ("time limit 1 s, from 2 accepted submissions"; the
// slowest time goes to standard error); without an accepted submission o.limits stays, and `said` says so. False,
// with `errors`, when an accepted submission is not accepted on every test, or the rule finds
// no limit.
bool derive_time_limit(Options& o, const std::string& work, std::string& said, std::vector<std::string>& errors);

// A package's limits over `l` where it sets them: memory, output, and its time limit.
void package_limits(const problems::ProblemPackage& p, Limits& l);

struct ContestProblem;

// The packages among the sub-folders of `dir` (those with a problem.yaml, by name), each read
// and added to `found` with `defaults` under its own limits; false with `error` (and `invalid`
// set) for one that cannot be read. A folder a classic problem of `found` already took is
// passed over.
bool find_packages(const std::string& dir, const Limits& defaults, std::vector<ContestProblem>& found,
                   std::string& error, bool* invalid);

}  // namespace kit

// kit grade over a problem package: each test run in the sandbox with its input on standard
// input (or in the file kit.yaml names) and its output taken from standard output (or that
// file), judged by the package's output validator, the default one unless it has its own.
//
// A pass-fail package's points are shared by its secret tests in whole points: each gets
// POINTS / N, and the first POINTS mod N of them (in run order) one more, so that they add up
// to the problem's points exactly. Samples are run and judged, and worth 0.
#pragma once

#include <string>
#include <vector>

#include "judge/grade.h"
#include "problems/package.h"

namespace kit {

// The tests of a package as the grading numbers them: 1 to N in run order, each named.
std::vector<Test> package_tests(const problems::ProblemPackage& p);

// The points of test `index` (from 0, in run order) of a pass-fail package.
int package_points(const problems::ProblemPackage& p, int index);

// The words given to the output validator on test `index`: problem.yaml's validator_flags,
// then the output_validator_flags of the nearest group (the test's own first) that sets them.
std::vector<std::string> output_flags(const problems::ProblemPackage& p, int index);
// The words of `key` ("input_validator_flags") of the nearest group of test `index` that sets it.
std::vector<std::string> group_flags(const problems::ProblemPackage& p, int index, const std::string& key);

// The problem entry a package stands as in the records: its short name, nothing else.
problems::Problem as_problem(const problems::ProblemPackage& p);

// Grades one contestant on the package of `o` (o.package, o.tests from package_tests).
Outcome grade_package(const Contestant& c, const Options& o);

}  // namespace kit

// The tests checked before any contestant runs: each input against the problem's validator,
// each reference answer read by the problem's own comparison. A broken test is the
// organiser's to mend, and no verdict on it could stand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "judge/grade.h"
#include "problems/validate.h"

namespace kit {

// Why the reference answer `bytes` (the file `file`) cannot be graded against: the problem's
// comparison, given the answer as both the reference and the output, stops with an error.
// Nothing when it reads to its end.
std::optional<prep::Violation> check_reference(const Problem& p, const std::string& bytes, const std::string& file);

// The same of the reference answer in the file `path`, named `shown` in the violation; an
// answer that cannot be read is a violation too.
std::optional<prep::Violation> check_reference_file(const Problem& p, const std::string& path,
                                                    const std::string& shown);

// Every rule that the tests break, test by test in their order: the input (where the
// problem has a validator) and then the reference answer.
std::vector<prep::Violation> check_tests(const Problem& p, const std::vector<Test>& tests);

}  // namespace kit

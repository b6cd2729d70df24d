// Test generators: families of inputs for each problem, made from a seed alone, so that the
// same problem, family, parameters and seed give the same bytes on any machine.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "problems/family.h"
#include "problems/validate.h"

namespace kit::problems {
struct Problem;
}

namespace prep {

// A problem's test files and what makes them, as the catalogue has them: `input` and
// `answer` in a test folder, `solver` beside kit, writing `solved`.
using ProblemFiles = kit::problems::Problem;

// nullptr for a problem that has no generator.
const ProblemFiles* problem_files(const std::string& name);

// Whether the kit can validate inputs of `problem`, and the rules that `bytes`, its input
// file `file_name`, breaks (see the catalogue's validators); `problem` must have one.
bool has_validator(const std::string& problem);
std::vector<Violation> validate(const std::string& problem, const std::string& bytes, const std::string& file_name);

// A family and every one of its parameters, in the family's order.
struct Plan {
  std::string family;
  std::vector<std::pair<std::string, long long>> params;
};

// "family:key=value:key=value"
std::string to_string(const Plan& s);

// Checks the family and its parameters, and adds the parameters left out with their defaults.
bool complete(const std::string& problem, Plan& s, std::string& error);

// Test plans separated by commas, each "FAMILY[:KEY=VALUE]...", one a test from test 0 on.
bool parse_plans(const std::string& problem, const std::string& text, std::vector<Plan>& out, std::string& error);

// The ten tests a problem gets when no plan is given.
std::vector<Plan> default_plans(const std::string& problem);

// The families of a problem with their parameters and defaults, one a line, for the help.
std::string families_help(const std::string& problem);

// Makes test `test`'s input; false with `error` when these parameters make no valid input.
// Every input is validated before it is given back.
bool generate(const std::string& problem, const Plan& plan, std::uint64_t seed, int test, std::string& input,
              std::string& error);

}  // namespace prep

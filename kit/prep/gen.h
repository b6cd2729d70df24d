// Test generators: families of inputs for each problem, made from a seed alone, so that the
// same problem, family, parameters and seed give the same bytes on any machine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace prep {

// The fixed names of one problem's test files.
struct ProblemFiles {
  const char* name;
  const char* input;   // in a test folder, and what the solver reads
  const char* answer;  // the reference answer in a test folder
  const char* solver;  // the kit's solver, beside kit
  const char* output;  // what the solver writes
};

// nullptr for a problem that has no generator.
const ProblemFiles* problem_files(const std::string& name);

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

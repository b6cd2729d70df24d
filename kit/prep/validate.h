// Input validators for the three problems: whether a test's input lies inside the domain the
// kit's solver promises, and is laid out as a well-formed test is. Standard C++ only, so that
// this pair of files compiles on its own wherever a judge builds a validator.
#pragma once

#include <string>
#include <vector>

namespace prep {

// One broken rule, at a 1-based line and byte column of the file.
struct Violation {
  std::string file;
  long line = 0;
  long column = 0;
  std::string message;
};

// True for prodpow, meetgrid and agrum.
bool has_validator(const std::string& problem);

// Every rule that `bytes`, the input file `file_name` of `problem`, breaks, in the order of
// the file; empty when the input is valid. An unknown problem is one violation at 1:1.
std::vector<Violation> validate(const std::string& problem, const std::string& bytes,
                                const std::string& file_name);

// "FILE:LINE:COLUMN: message", without a line end.
std::string format(const Violation& v);

}  // namespace prep

// Input validators for the three problems: whether a test's input lies inside the domain the
// kit's solver promises, and is laid out as a well-formed test is. Standard C++ only, so that
// this pair of files, with the platform's printable text, compiles on its own wherever a judge
// builds a validator.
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

// Every rule that `bytes`, the input file `file_name` of the problem, breaks, in the order of
// the file; empty when the input is valid.
std::vector<Violation> validate_prodpow(const std::string& bytes, const std::string& file_name);
std::vector<Violation> validate_meetgrid(const std::string& bytes, const std::string& file_name);
std::vector<Violation> validate_agrum(const std::string& bytes, const std::string& file_name);

// "FILE:LINE:COLUMN: message", without a line end.
std::string format(const Violation& v);

}  // namespace prep

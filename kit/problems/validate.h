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

// The bounds the validators hold a test to, which the problems' statements give too.
namespace bounds {
// prodpow: m, n, the values, their prime factors and the exponents in the product.
constexpr long prodpow_m_max = 32767, prodpow_n_max = 32767;
constexpr long prodpow_value_min = -32768, prodpow_value_max = 32767;
constexpr long prodpow_prime_below = 30000, prodpow_exponent_below = 65536;
// meetgrid: the rows and columns, the cells reachable from a start and their step counts.
constexpr long meetgrid_size_max = 101, meetgrid_reach_max = 10000, meetgrid_steps_max = 254;
// agrum: the stakes, their coordinates and their shifts.
constexpr long agrum_stakes_max = 308;
constexpr long agrum_coordinate_min = -16384, agrum_coordinate_max = 16383;
constexpr long agrum_shift_min = -32768, agrum_shift_max = 32767;
}  // namespace bounds

// "FILE:LINE:COLUMN: message", without a line end.
std::string format(const Violation& v);

}  // namespace prep

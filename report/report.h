// The score report: one line per test from test 0 on, and the program's total.
#pragma once

#include <string>

#include "kitio.h"

namespace report {

enum class Outcome { done, bad_number, read_failed };

// Prints the report of `name` over the score lines of `in` to `out`. On a malformed number or
// a failed read it stops after the lines already printed: neither the separator nor the total
// line follows. `*line` is then the line of the score file where reading stopped.
Outcome print_report(const std::string& name, kitio::Scanner& in, kitio::Out& out, long* line);

}  // namespace report

// The problems' statements, their bounds taken from the validators' own, so that what a
// statement promises is what the validator holds every test to.
#pragma once

#include <string>

#include "problems/statement.h"

namespace kit::problems {

// Where a solution reads and writes, as the statement names it: "standard input", or "the
// file `task.in`".
struct Files {
  std::string input, output;
};

Statement prodpow_statement(const Files& f);
Statement meetgrid_statement(const Files& f);
Statement agrum_statement(const Files& f);

}  // namespace kit::problems

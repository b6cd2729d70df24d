// What the kit's commands share on their command lines: numbers, programs, and where the
// kit's own programs are.
#pragma once

#include <string>

namespace kit {

// `s` as a number from `lo` to `hi`, the whole of it.
bool number(const std::string& s, double lo, double hi, double& out);

// A regular file that may be run.
bool executable_file(const std::string& path);

// The folder of the running kit, where its graders and score-report are.
std::string kit_bin_dir();

}  // namespace kit

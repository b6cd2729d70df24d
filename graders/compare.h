// The answer comparisons of the two graders.
#pragma once

#include <string>

#include "frame.h"

namespace grader {

// The product-power answer: the leading numbers, then the pairs line by line. For an
// incorrect answer `why`, when given, says where the output first departs from the reference.
bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

// A single number: the first number of each file.
bool compare_titra(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

}  // namespace grader

// The answer comparisons of the two graders.
#pragma once

#include "frame.h"

namespace grader {

// The product-power answer: the leading numbers, then the pairs line by line.
bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output);

// A single number: the first number of each file.
bool compare_titra(kitio::Scanner& reference, kitio::Scanner& output);

}  // namespace grader

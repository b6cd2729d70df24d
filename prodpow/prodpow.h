// The product-power solver: is the product of n integers a perfect m-th power, and if so,
// what is the prime factorisation of its m-th root?
#pragma once

#include <cstdint>
#include <string>

#include "kitio.h"

namespace prodpow {

enum class Outcome { answered, no_exponent, zero_exponent };

// Reads m, n and the values from `in` and writes the answer, in the product-power answer
// layout, to `out`. Nothing is written unless the outcome is `answered`.
Outcome solve(kitio::TextIn& input, kitio::Out& out);

}  // namespace prodpow

// The product-power solver: is the product of n integers a perfect m-th power, and if so,
// what is the prime factorisation of its m-th root?
#pragma once

#include <cstdint>
#include <string>

#include "kitio.h"

namespace prodpow {

// One number as the solver's input stream reads it: the base comes from the prefix ("0x"
// hexadecimal, "0" and an octal digit octal, else decimal), the low 16 bits are kept.
bool read_number(kitio::TextIn& in, int16_t& value);

enum class Outcome { answered, no_exponent, zero_exponent };

// Reads m, n and the values from `in` and writes the answer, in the product-power answer
// layout, to `out`. Nothing is written unless the outcome is `answered`.
Outcome solve(kitio::TextIn& in, kitio::Out& out);

}  // namespace prodpow

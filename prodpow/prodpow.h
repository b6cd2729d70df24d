// The product-power solver: is the product of n integers a perfect m-th power, and if so,
// what is the prime factorisation of its m-th root?
#pragma once

#include <cstdint>
#include <string>

#include "kitio.h"

namespace prodpow {

// The solver's input text, read a number at a time. Once a read has failed, every later
// read fails too.
struct Text {
  const char* p;
  const char* end;
  bool failed = false;
};

// One number as the solver's input stream reads it: the base comes from the prefix ("0x"
// hexadecimal, "0" and an octal digit octal, else decimal), the low 16 bits are kept.
bool read_number(Text& in, int16_t& value);

enum class Outcome { answered, no_exponent, zero_exponent };

// Reads m, n and the values from `in` and writes the answer, in the product-power answer
// layout, to `out`. Nothing is written unless the outcome is `answered`.
Outcome solve(kitio::TextIn& input, kitio::Out& out);

}  // namespace prodpow

#include "prodpow.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace prodpow {

namespace {

int digit(int c, int base) {
  int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
  return d < base ? d : -1;
}

// Smallest prime factor of every 16-bit value, so that a value factors in O(log x)
// instead of by trial division up to its largest prime factor. Made by the compiler.
// `rest[v]` is v / spf[v], so that no division is left for run time.
struct Sieve {
  uint16_t spf[32768] = {};
  uint16_t rest[32768] = {};
  constexpr Sieve() {
    for (uint32_t p = 2; p < 32768; ++p) {
      if (spf[p]) continue;
      for (uint32_t q = p; q < 32768; q += p)
        if (!spf[q]) {
          spf[q] = static_cast<uint16_t>(p);
          rest[q] = static_cast<uint16_t>(q / p);
        }
    }
  }
};
constexpr Sieve sieve;

// The solver's input text, read a number at a time. Once a read has failed, every later
// read fails too.
struct Text {
  const char* p;
  const char* end;
  bool failed = false;
};

// One number as the solver's input stream reads it: the base comes from the prefix ("0x"
// hexadecimal, "0" and an octal digit octal, else decimal), the low 16 bits are kept.
bool read_number(Text& in, int16_t& value) {
  if (in.failed) return false;
  const char* p = in.p;
  auto at = [&](const char* q) { return q < in.end ? static_cast<unsigned char>(*q) : -1; };
  while (kitio::is_space(at(p))) ++p;
  bool negative = false;
  if (at(p) == '+' || at(p) == '-') negative = *p++ == '-';
  int base = 10;
  if (at(p) == '0') {
    ++p;
    if (at(p) == 'x' || at(p) == 'X') {
      ++p;
      base = 16;
    } else if (digit(at(p), 8) >= 0) {
      base = 8;
    } else {
      in.p = p;
      value = 0;  // "0" then any other character: the number 0, the character left
      return true;
    }
  } else if (digit(at(p), 10) < 0) {
    in.failed = true;
    return false;
  }
  uint16_t v = 0;
  if (base == 10) {
    for (; p < in.end && *p >= '0' && *p <= '9'; ++p) v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(*p - '0'));
  } else {
    for (int d; (d = digit(at(p), base)) >= 0; ++p)
      v = static_cast<uint16_t>(v * static_cast<unsigned>(base) + static_cast<unsigned>(d));
  }
  if (negative) v = static_cast<uint16_t>(0u - v);
  in.p = p;
  value = static_cast<int16_t>(v);
  return true;
}

}  // namespace

Outcome solve(kitio::TextIn& input, kitio::Out& out) {
  // fp[p]: the exponent of the prime p in the product. 32 bits and every 16-bit prime, so
  // that values and products past the classic limits are still counted right.
  static std::array<uint32_t, 32768> fp;
  // The table is 0 when the program starts; a later call (a test, a fuzzer) clears what an
  // earlier one used. `top` is the largest prime counted, so the scans stop there.
  static uint32_t top = 0;
  std::fill(fp.begin(), fp.begin() + top + 1, 0u);
  top = 0;

  const std::string text = input.rest();
  Text in{text.data(), text.data() + text.size()};
  int16_t m = 0, n = 0, x = 0;
  if (!read_number(in, m)) return Outcome::no_exponent;
  if (m == 0) return Outcome::zero_exponent;
  // A missing count, like a missing value, leaves the product of the values read.
  if (!read_number(in, n)) n = 0;
  for (int16_t i = 0; i < n; ++i) {
    if (!read_number(in, x)) break;  // the remaining values add nothing
    for (uint16_t v = x > 1 ? static_cast<uint16_t>(x) : 1; v > 1;) {
      uint16_t d = sieve.spf[v];
      ++fp[d];
      if (d > top) top = d;
      v = sieve.rest[v];
    }
  }

  // Both operands are taken as 16-bit unsigned numbers: a negative m acts as m + 65536.
  // Zero counts always pass.
  const uint32_t um = static_cast<uint16_t>(m);
  for (uint32_t i = 2; i <= top; ++i) {
    if (fp[i] && fp[i] % um != 0) {
      out.line("0");
      return Outcome::answered;
    }
  }
  out.line("1");
  for (uint32_t i = 2; i <= top; ++i)
    if (fp[i]) out.line(std::to_string(i) + " " + std::to_string(fp[i] / um));
  return Outcome::answered;
}

}  // namespace prodpow

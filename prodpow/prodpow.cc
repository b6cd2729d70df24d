#include "prodpow.h"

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
struct Sieve {
  uint16_t spf[32768] = {};
  constexpr Sieve() {
    for (uint32_t p = 2; p < 32768; ++p) {
      if (spf[p]) continue;
      for (uint32_t q = p; q < 32768; q += p)
        if (!spf[q]) spf[q] = static_cast<uint16_t>(p);
    }
  }
};
constexpr Sieve sieve;

}  // namespace

bool read_number(kitio::TextIn& in, int16_t& value) {
  if (in.failed()) return false;
  int c = in.peek();
  for (; kitio::is_space(c); c = in.peek()) in.advance();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.advance();
    c = in.peek();
  }
  int base = 10;
  if (c == '0') {
    in.advance();
    c = in.peek();
    if (c == 'x' || c == 'X') {
      in.advance();
      c = in.peek();
      base = 16;
    } else if (digit(c, 8) >= 0) {
      base = 8;
    } else {
      value = 0;  // "0" then any other character: the number 0, the character left
      return true;
    }
  } else if (digit(c, 10) < 0) {
    in.fail();
    return false;
  }
  uint16_t v = 0;
  for (int d; (d = digit(c, base)) >= 0; c = in.peek()) {
    in.advance();
    v = static_cast<uint16_t>(v * static_cast<unsigned>(base) + static_cast<unsigned>(d));
  }
  if (negative) v = static_cast<uint16_t>(0u - v);
  value = static_cast<int16_t>(v);
  return true;
}

Outcome solve(kitio::TextIn& in, kitio::Out& out) {
  // fp[p]: the exponent of the prime p in the product. 32 bits and every 16-bit prime, so
  // that values and products past the classic limits are still counted right.
  static std::array<uint32_t, 32768> fp;
  fp.fill(0);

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
      v = static_cast<uint16_t>(v / d);
    }
  }

  // Both operands are taken as 16-bit unsigned numbers: a negative m acts as m + 65536.
  const uint32_t um = static_cast<uint16_t>(m);
  for (uint32_t i = 2; i < fp.size(); ++i) {
    if (fp[i] % um != 0) {
      out.line("0");
      return Outcome::answered;
    }
  }
  out.line("1");
  for (uint32_t i = 2; i < fp.size(); ++i)
    if (fp[i]) out.line(std::to_string(i) + " " + std::to_string(fp[i] / um));
  return Outcome::answered;
}

}  // namespace prodpow

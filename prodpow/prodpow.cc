#include "prodpow.h"

#include <array>

namespace prodpow {

namespace {

int digit(int c, int base) {
  int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
  return d < base ? d : -1;
}

// Smallest prime factor of every 16-bit value, so that a value factors in O(log x)
// instead of by trial division up to its largest prime factor.
struct Sieve {
  std::array<uint16_t, 32768> spf{};
  Sieve() {
    for (uint32_t p = 2; p < spf.size(); ++p) {
      if (spf[p]) continue;
      for (uint32_t q = p; q < spf.size(); q += p)
        if (!spf[q]) spf[q] = static_cast<uint16_t>(p);
    }
  }
};

}  // namespace

bool read_number(kitio::TextIn& in, int16_t& value) {
  if (in.failed()) return false;
  while (kitio::is_space(in.peek())) in.get();
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') negative = in.get() == '-';
  int base = 10;
  if (in.peek() == '0') {
    in.get();
    if (in.peek() == 'x' || in.peek() == 'X') {
      in.get();
      base = 16;
    } else if (digit(in.peek(), 8) >= 0) {
      base = 8;
    } else {
      value = 0;  // "0" then any other character: the number 0, the character left
      return true;
    }
  } else if (digit(in.peek(), 10) < 0) {
    in.fail();
    return false;
  }
  uint16_t v = 0;
  for (int d; (d = digit(in.peek(), base)) >= 0; in.get())
    v = static_cast<uint16_t>(v * static_cast<unsigned>(base) + static_cast<unsigned>(d));
  if (negative) v = static_cast<uint16_t>(0u - v);
  value = static_cast<int16_t>(v);
  return true;
}

Outcome solve(kitio::TextIn& in, kitio::Out& out) {
  static const Sieve sieve;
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

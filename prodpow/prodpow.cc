#include "prodpow.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace prodpow {

namespace {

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

}  // namespace

Outcome solve(kitio::TextIn& in, kitio::Out& out) {
  // fp[p]: the exponent of the prime p in the product. 32 bits and every 16-bit prime, so
  // that values and products past the classic limits are still counted right.
  static std::array<uint32_t, 32768> fp;
  // The primes counted, each once, in the order they were first met: the verdict and the
  // answer go over these alone, so that the table is touched only where a prime was counted
  // (a scan of all 30000 entries would fault in every page of it).
  static std::array<uint16_t, 3512> seen;
  static std::size_t nseen = 0;
  // The table is 0 when the program starts; a later call (a test, a fuzzer) clears what an
  // earlier one used.
  for (std::size_t k = 0; k < nseen; ++k) fp[seen[k]] = 0;
  nseen = 0;

  int16_t m = 0, n = 0;
  if (!in.read_based(m)) return Outcome::no_exponent;
  if (m == 0) return Outcome::zero_exponent;
  // A missing count, like a missing value, leaves the product of the values read.
  if (!in.read_based(n)) n = 0;
  // The values are read a batch at a time; a batch that comes short ends the input, and the
  // remaining values add nothing. A value that comes again right after itself is factored
  // once for its whole run: a run of one prime would otherwise add 1 to the same entry of the
  // table at every step, and each step would wait for the one before.
  auto factor = [&](int16_t x, uint32_t times) {
    for (uint16_t v = x > 1 ? static_cast<uint16_t>(x) : 1; v > 1; v = sieve.rest[v]) {
      const uint16_t d = sieve.spf[v];
      if (fp[d] == 0) seen[nseen++] = d;
      fp[d] += times;
    }
  };
  int16_t batch[1024], last = 1;
  uint32_t run = 0;
  for (std::size_t left = n > 0 ? static_cast<std::size_t>(n) : 0; left > 0;) {
    const std::size_t want = std::min(left, sizeof batch / sizeof batch[0]);
    const std::size_t got = in.read_based(batch, want);
    for (std::size_t k = 0; k < got;) {
      // Eight values at a time while they all continue the run: one vector compare for them.
      if (k + 8 <= got) {
        int differ = 0;
        for (std::size_t j = 0; j < 8; ++j) differ |= batch[k + j] ^ last;
        if (!differ) {
          run += 8;
          k += 8;
          continue;
        }
      }
      if (batch[k] == last) {
        ++run;
      } else {
        factor(last, run);
        last = batch[k];
        run = 1;
      }
      ++k;
    }
    if (got < want) break;
    left -= got;
  }
  factor(last, run);
  std::sort(seen.begin(), seen.begin() + static_cast<long>(nseen));

  // Both operands are taken as 16-bit unsigned numbers: a negative m acts as m + 65536.
  // Zero counts always pass, and only the primes seen have other counts.
  const uint32_t um = static_cast<uint16_t>(m);
  for (std::size_t k = 0; k < nseen; ++k) {
    if (fp[seen[k]] % um != 0) {
      out.line("0");
      return Outcome::answered;
    }
  }
  out.line("1");
  for (std::size_t k = 0; k < nseen; ++k) out.line(std::to_string(seen[k]) + " " + std::to_string(fp[seen[k]] / um));
  return Outcome::answered;
}

}  // namespace prodpow

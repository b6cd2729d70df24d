// The generators' random numbers: splitmix64, whole-number arithmetic only, so that a seed
// gives the same numbers with every compiler and library (the std:: distributions do not).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace prep {

class Rng {
 public:
  // One stream per (seed, test): the tests of a folder do not share numbers.
  Rng(std::uint64_t seed, std::uint64_t test) : s_(seed) { s_ = next() ^ (test * 0xd1b54a32d192ed03ULL); }

  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A whole number from lo to hi, both included, each equally likely.
  long long in(long long lo, long long hi) {
    std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    if (span == 0) return static_cast<long long>(next());
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % span, v;
    do v = next();
    while (v >= limit);
    return static_cast<long long>(static_cast<std::uint64_t>(lo) + v % span);
  }

  template <class T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t k = v.size(); k > 1; --k) std::swap(v[k - 1], v[static_cast<std::size_t>(in(0, static_cast<long long>(k) - 1))]);
  }

 private:
  std::uint64_t s_;
};

}  // namespace prep

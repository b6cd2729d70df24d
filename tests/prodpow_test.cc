// The solver factors by a smallest-prime-factor table; the answer must be the one that
// trial division gives, for every 16-bit value.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "kitio.h"
#include "prodpow.h"

namespace {

std::string solve(const std::string& input) {
  kitio::TextIn in(input.data(), input.size());
  int fd[2];
  EXPECT_EQ(pipe(fd), 0);
  std::string answer;
  {
    kitio::Out out(fd[1]);
    EXPECT_EQ(prodpow::solve(in, out), prodpow::Outcome::answered);
    // The answers here stay below the pipe's buffer.
    EXPECT_TRUE(out.close());
  }
  char buf[65536];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(fd[0]);
  return answer;
}

std::string by_trial_division(int m, const std::vector<int>& values) {
  std::map<int, long> fp;
  for (int x : values)
    for (int d = 2; x > 1; ++d)
      while (x % d == 0) { ++fp[d]; x /= d; }
  for (auto& [p, e] : fp)
    if (e % m) return "0\r\n";
  std::string s = "1\r\n";
  for (auto& [p, e] : fp) s += std::to_string(p) + " " + std::to_string(e / m) + "\r\n";
  return s;
}

TEST(Prodpow, EverySixteenBitValueFactorsAsByTrialDivision) {
  // Blocks of values, so that each block's product shows its own factorisation.
  for (int lo = 2; lo < 32768; lo += 1500) {
    std::vector<int> values;
    std::string input = "1 ";
    int hi = std::min(lo + 1500, 32768);
    input += std::to_string(hi - lo);
    for (int x = lo; x < hi; ++x) {
      values.push_back(x);
      input += " " + std::to_string(x);
    }
    ASSERT_EQ(solve(input), by_trial_division(1, values)) << "values " << lo << ".." << hi - 1;
  }
}

TEST(Prodpow, SquaresAndNonSquares) {
  for (int x : {4, 36, 1024, 29989, 32761, 32767}) {
    EXPECT_EQ(solve("2 2 " + std::to_string(x) + " " + std::to_string(x)), by_trial_division(2, {x, x}));
    EXPECT_EQ(solve("2 1 " + std::to_string(x)), by_trial_division(2, {x}));
  }
}

}  // namespace

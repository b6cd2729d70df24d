// A contestant's prodpow with two mistakes a contestant might make, for the bundled grading
// run: it takes the absolute value of negative numbers, and it divides only by numbers up to
// 1000, so a prime factor above 1000 is lost. It also writes LF line ends, which the graders
// accept.
#include <cstdio>
#include <cstdlib>
#include <map>

int main() {
  FILE* in = std::fopen("prodpow.in", "r");
  FILE* out = std::fopen("prodpow.out", "w");
  if (!in || !out) return 1;
  int m = 0, n = 0;
  if (std::fscanf(in, "%d %d", &m, &n) != 2 || m <= 0) return 1;
  std::map<int, long> fp;
  for (int k = 0; k < n; ++k) {
    int x = 0;
    if (std::fscanf(in, "%d", &x) != 1) break;
    x = std::abs(x);
    for (int d = 2; d <= 1000 && x > 1; ++d)
      while (x % d == 0) {
        ++fp[d];
        x /= d;
      }
  }
  for (const auto& [p, e] : fp)
    if (e % m) {
      std::fprintf(out, "0\n");
      return 0;
    }
  std::fprintf(out, "1\n");
  for (const auto& [p, e] : fp) std::fprintf(out, "%d %ld\n", p, e / m);
  return std::fclose(out) == 0 ? 0 : 1;
}

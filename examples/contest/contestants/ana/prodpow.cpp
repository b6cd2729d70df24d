// Is the product of the values a perfect m-th power? Then the factorisation of its root.
#include <cstdio>
#include <map>

int main() {
  FILE* in = std::fopen("prodpow.in", "r");
  FILE* out = std::fopen("prodpow.out", "w");
  if (!in || !out) return 1;
  int m = 0, n = 0;
  // %i reads 010 as octal and 0x1f as hexadecimal, as the task allows.
  if (std::fscanf(in, "%i %i", &m, &n) != 2 || m <= 0) return 1;
  std::map<int, long> fp;
  for (int k = 0; k < n; ++k) {
    int x = 0;
    if (std::fscanf(in, "%i", &x) != 1) break;
    for (int d = 2; x > 1; ++d)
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

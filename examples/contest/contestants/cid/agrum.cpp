// Stakes on the boundary of a convex plot: the best total gain of stakes no two of which are
// neighbours along the boundary. The classic slip: the boundary is taken as a line, so the
// first and the last stake may both be chosen, though they are neighbours too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

struct Stake {
  int x, y, shift;
};

int main() {
  std::FILE* in = std::fopen("AGRUM.IN", "r");
  int n = 0;
  std::vector<Stake> st;
  if (in && std::fscanf(in, "%d", &n) == 1)
    for (int k = 0; k < n; ++k) {
      Stake s{};
      if (std::fscanf(in, "%d %d %d", &s.x, &s.y, &s.shift) != 3) break;
      st.push_back(s);
    }
  double answer = 0;
  if (st.size() >= 3) {
    double cx = 0, cy = 0;
    for (const Stake& s : st) cx += s.x, cy += s.y;
    cx /= static_cast<double>(st.size());
    cy /= static_cast<double>(st.size());
    std::sort(st.begin(), st.end(), [&](const Stake& a, const Stake& b) {
      return std::atan2(a.y - cy, a.x - cx) < std::atan2(b.y - cy, b.x - cx);
    });
    std::size_t m = st.size();
    double take = 0, skip = 0;
    for (std::size_t k = 0; k < m; ++k) {
      const Stake& a = st[(k + m - 1) % m];
      const Stake& b = st[(k + 1) % m];
      double gain = std::hypot(a.x - b.x, a.y - b.y) * st[k].shift / 2;
      double t = skip + gain;
      skip = std::max(take, skip);
      take = t;
    }
    answer = std::max(take, skip);
  }
  std::FILE* out = std::fopen("AGRUM.OUT", "w");
  if (!out) return 1;
  std::fprintf(out, "%.3f\n", answer);
  return std::fclose(out) == 0 ? 0 : 1;
}

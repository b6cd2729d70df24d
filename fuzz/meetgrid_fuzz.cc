// meetgrid's loading, both waves and the choice over any bytes as meet.in. Each wave is
// checked against the queue wave written out step by step: a cell at a time, eight neighbour
// tests each, in table order. Any difference stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "meetgrid.h"

namespace {
meetgrid::Grid grid;
meetgrid::Table RL, JL, want;

void queue_wave(const meetgrid::Grid& g, uint8_t stch, meetgrid::Table& a) {
  static const int di[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static int ci[meetgrid::side * meetgrid::side], cj[meetgrid::side * meetgrid::side];
  a = meetgrid::Table{};
  int found = 0;
  for (int i = 1; i <= g.N; ++i)
    for (int j = 1; j <= g.M; ++j) {
      a[i][j] = meetgrid::unreached;
      if (g.Map[i][j] == stch) {
        ci[0] = i;
        cj[0] = j;
        found = 1;
      }
    }
  if (!found) return;
  a[ci[0]][cj[0]] = 0;
  for (int p1 = 0, p2 = 0; p1 <= p2; ++p1)
    for (int k = 0; k < 8; ++k) {
      int ti = ci[p1] + di[k], tj = cj[p1] + dj[k];
      if (a[ti][tj] == meetgrid::unreached && g.Map[ti][tj] != 'X') {
        a[ti][tj] = static_cast<uint16_t>(a[ci[p1]][cj[p1]] + 1);
        ++p2;
        ci[p2] = ti;
        cj[p2] = tj;
      }
    }
}

void check(const meetgrid::Table& got, uint8_t stch) {
  queue_wave(grid, stch, want);
  if (std::memcmp(got.cell, want.cell, sizeof got.cell) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input starts as a fresh program would: every table 0.
  std::memset(&grid, 0, sizeof grid);
  RL = meetgrid::Table{};
  JL = meetgrid::Table{};
  kitio::TextIn in(data, size);
  if (meetgrid::load(in, grid) != meetgrid::Load::ok) return 0;
  meetgrid::lee(grid, 'R', RL);
  check(RL, 'R');
  meetgrid::lee(grid, 'J', JL);
  check(JL, 'J');
  meetgrid::choose(grid, RL, JL);
  return 0;
}

// The stake-polygon solver: stakes on the boundary of a convex plot, ordered along it by a
// hull walk; each stake's gain is the distance between its two neighbours times its shift,
// halved; the answer is the best total of stakes no two of which are neighbours.
#pragma once

#include <cstdint>

#include "kitio.h"

namespace agrum {

// Room for any 16-bit count of stakes, with entry 0 and entry N+1 as wrap-around entries.
constexpr int cap = 32770;

// The sign of a·x + b·y + c, every product and sum wrapping in 32 bits.
int semn(int32_t a, int32_t b, int32_t c, int32_t x, int32_t y);

// The Euclidean distance between (xa, ya) and (xb, yb).
double dist2d(double xa, double ya, double xb, double yb);

// All state of one run: program-wide tables, all 0 at the start, stakes numbered from 1.
struct Agrum {
  int N = 0;
  int16_t x[cap], y[cap], d[cap];  // stake k: position and shift
  int o[cap], oaux[cap];           // o[p]: the stake at position p after sorting
  int stack[cap];                  // the walk: positions, places 1..height
  uint8_t inside[cap];             // position p is on the walk
  int height = 0;                  // the walk's height: its top is stack[height]
  int16_t xo[cap], yo[cap];        // the cyclic order, with xo[0] = xo[N], xo[N+1] = xo[1]
  double v[cap];                   // gain of the stake at walk place i
  double max[cap][2];              // best totals up to place i, [1] with place i chosen

  // Reads the count and "x y d" for each stake; a count below 0 is no stakes. Once a read
  // fails, every field from there on keeps 0.
  void read(kitio::TextIn& in);
  // Top-down merge sort of o[li..ls] by x, then y. Equal points come out in the reverse of
  // their order before the call.
  void sort(int li, int ls);
  // Sorting, both passes of the walk, and the cyclic order.
  void order();
  // The gains and the best total over the cyclic order.
  double select();
  // The best total for the gains already in v[1..N]: the better of the chain that leaves
  // place N out and the chain that leaves place 1 out.
  double chains();

 private:
  void step(int p);
};

}  // namespace agrum

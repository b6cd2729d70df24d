// The meeting-point solver: two walkers on a grid, eight directions a step; the cell where
// both step counts are equal and least, the first such in row-major order.
#pragma once

#include <cstdint>
#include <string>

#include "kitio.h"

namespace meetgrid {

// Rows and columns 0 and N+1 / M+1 are a border around at most 101 by 101 cells.
constexpr int side = 103;
constexpr int max_side = 101;

struct Grid {
  int16_t N = 0, M = 0;
  uint8_t Map[side][side] = {};  // 'X' blocks a cell; anything else leaves it free
};

// Step counts, a[i][j]. 16 bits, so that a count of 255 or more on a large grid is still a
// count and never passes for "unreached". One run of cells, a row every `side` cells.
struct Table {
  uint16_t cell[side * side];
  uint16_t* operator[](int i) { return cell + i * side; }
  const uint16_t* operator[](int i) const { return cell + i * side; }
};
constexpr uint16_t unreached = 0xFFFF;

enum class Load { ok, no_size, bad_size };

// Reads N and M, skips the rest of their line, then reads N grid lines into rows 1..N. A
// grid line shorter than M leaves its missing cells free; characters past column M are
// ignored; a line missing at the end of the text leaves its row blocked.
Load load(kitio::TextIn& in, Grid& g);

// The least number of steps from the last cell marked `stch` to every cell of the playing
// area; `unreached` for blocked and unreachable cells, and for every cell when no cell holds
// the mark. Nothing outside the playing area is written.
void lee(const Grid& g, uint8_t stch, Table& a);

// The answer line: the least common count plus one, the row and the column; "256 0 0" when
// no cell has equal counts from both starts.
std::string choose(const Grid& g, const Table& RL, const Table& JL);

}  // namespace meetgrid

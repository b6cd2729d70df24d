#include "meetgrid.h"

#include <utility>

namespace meetgrid {

namespace {

// A row of the playing area as a set of cells: bit j for column j (0 to 102), in two words.
struct Row {
  uint64_t lo = 0, hi = 0;
};
Row operator|(Row a, Row b) { return {a.lo | b.lo, a.hi | b.hi}; }
Row operator&(Row a, Row b) { return {a.lo & b.lo, a.hi & b.hi}; }
// The cells of a row and those one column to either side of them.
Row spread(Row v) {
  return {v.lo | v.lo << 1 | v.lo >> 1 | v.hi << 63, v.hi | v.hi << 1 | v.hi >> 1 | v.lo >> 63};
}

// The free cells that the wave has not reached yet, and the cells it reached at the last
// step and reaches at this one. Rows 0 and N+1 stay empty.
Row todo[side], wave[2][side];

}  // namespace

Load load(kitio::TextIn& in, Grid& g) {
  if (!in.read_int(g.N) || !in.read_int(g.M)) return Load::no_size;
  if (g.N < 1 || g.N > max_side || g.M < 1 || g.M > max_side) return Load::bad_size;
  in.skip_line();
  for (int i = 0; i <= g.N + 1; ++i)
    for (int j = 0; j <= g.M + 1; ++j) g.Map[i][j] = 'X';
  // The grid lines: the rows left at the end of the text keep their 'X' fill. Leading blanks
  // are cells too; a short line's missing cells are free, as blanks would be; characters
  // past column M are ignored.
  for (int i = 1; i <= g.N; ++i) {
    long length = in.read_line(&g.Map[i][1], g.M);
    if (length < 0) break;
    for (long j = length + 1; j <= g.M; ++j) g.Map[i][j] = ' ';
  }
  return Load::ok;
}

void lee(const Grid& g, uint8_t stch, Table& a) {
  const int N = g.N, M = g.M;
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= M; ++j) a[i][j] = unreached;
  // The wave goes a whole step at a time over rows of cells: the cells reached at step d are
  // the free cells not reached before among the eight neighbours of those reached at step
  // d - 1, that is the rows above, at and below, each spread by one column to both sides.
  // Each cell is still entered once, at its least number of steps; a diagonal step passes
  // between two blocked cells, as no corner is tested.
  int si = 0, sj = 0;
  for (int i = 0; i <= N + 1; ++i) todo[i] = wave[0][i] = wave[1][i] = Row{};
  for (int i = 1; i <= N; ++i) {
    const uint8_t* const cell = g.Map[i];
    for (int j = 1; j <= M && j < 64; ++j) todo[i].lo |= uint64_t{cell[j] != 'X'} << j;
    for (int j = 64; j <= M; ++j) todo[i].hi |= uint64_t{cell[j] != 'X'} << (j - 64);
    // The start is the last matching cell in row-major order.
    for (int j = 1; j <= M; ++j)
      if (cell[j] == stch) {
        si = i;
        sj = j;
      }
  }
  // Without its mark a walker reaches nothing: no wave from a border cell or the other start.
  if (!si) return;
  a[si][sj] = 0;
  (sj < 64 ? todo[si].lo : todo[si].hi) &= ~(uint64_t{1} << (sj & 63));
  (sj < 64 ? wave[0][si].lo : wave[0][si].hi) = uint64_t{1} << (sj & 63);
  // The last step's cells lie in rows lo..hi; the rows around them are all that can change.
  Row* last = wave[0];
  Row* next = wave[1];
  for (int lo = si, hi = si, d = 1; lo <= hi; ++d) {
    int new_lo = N + 1, new_hi = 0;
    for (int i = lo > 1 ? lo - 1 : 1; i <= hi + 1 && i <= N; ++i) {
      const Row reached = spread(last[i - 1] | last[i] | last[i + 1]) & todo[i];
      next[i] = reached;
      if (!(reached.lo | reached.hi)) continue;
      todo[i].lo &= ~reached.lo;
      todo[i].hi &= ~reached.hi;
      for (uint64_t w = reached.lo; w; w &= w - 1) a[i][__builtin_ctzll(w)] = static_cast<uint16_t>(d);
      for (uint64_t w = reached.hi; w; w &= w - 1) a[i][64 + __builtin_ctzll(w)] = static_cast<uint16_t>(d);
      if (i < new_lo) new_lo = i;
      new_hi = i;
    }
    for (int i = lo; i <= hi; ++i) last[i] = Row{};
    std::swap(last, next);
    lo = new_lo;
    hi = new_hi;
  }
}

std::string choose(const Grid& g, const Table& RL, const Table& JL) {
  // Strictly less: of equal counts the first cell in row-major order stays.
  int min = unreached, si = 0, sj = 0;
  for (int i = 1; i <= g.N; ++i)
    for (int j = 1; j <= g.M; ++j)
      if (RL[i][j] == JL[i][j] && RL[i][j] < min) {
        min = RL[i][j];
        si = i;
        sj = j;
      }
  // No cell chosen: the classic count 255 plus one, and no row or column.
  if (min == unreached) return "256 0 0";
  return std::to_string(min + 1) + " " + std::to_string(si) + " " + std::to_string(sj);
}

}  // namespace meetgrid

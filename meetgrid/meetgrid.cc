#include "meetgrid.h"

namespace meetgrid {

namespace {

const int16_t di[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
const int16_t dj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The wave's queue holds every cell of the largest grid, so no input can overrun it, and one
// entry more for the neighbour written ahead of the tail.
uint8_t ci[max_side * max_side + 1], cj[max_side * max_side + 1];

// A blocked cell while the wave runs: never equal to `unreached`, never a count.
constexpr uint16_t blocked = unreached - 1;

}  // namespace

Load load(kitio::TextIn& in, Grid& g) {
  if (!in.read_int(g.N) || !in.read_int(g.M)) return Load::no_size;
  if (g.N < 1 || g.N > max_side || g.M < 1 || g.M > max_side) return Load::bad_size;
  in.skip_line();
  for (int i = 0; i <= g.N + 1; ++i)
    for (int j = 0; j <= g.M + 1; ++j) g.Map[i][j] = 'X';
  std::string line;
  for (int i = 1; i <= g.N; ++i) {
    if (!in.read_line(line, static_cast<std::size_t>(g.M))) break;  // the rows left keep their 'X' fill
    // Leading blanks are cells too; a short line's missing cells are free, as blanks would be.
    for (int j = 1; j <= g.M; ++j)
      g.Map[i][j] = static_cast<std::size_t>(j) <= line.size() ? static_cast<uint8_t>(line[j - 1]) : ' ';
  }
  return Load::ok;
}

void lee(const Grid& g, uint8_t stch, Table& a) {
  const int N = g.N, M = g.M;
  // Blocked cells carry a mark of their own while the wave runs, so that one test tells
  // whether a neighbour is to be entered; they read as unreached again at the end.
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= M; ++j) a[i][j] = g.Map[i][j] == 'X' ? blocked : unreached;
  // The start is the last matching cell in row-major order.
  bool found = false;
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= M; ++j)
      if (g.Map[i][j] == stch) {
        ci[0] = static_cast<uint8_t>(i);
        cj[0] = static_cast<uint8_t>(j);
        found = true;
      }
  // Without its mark a walker reaches nothing: no wave from a border cell or the other start.
  if (found) {
    a[ci[0]][cj[0]] = 0;
    int p1 = 0, p2 = 0;
    for (; p1 <= p2; ++p1) {
      const int r = ci[p1], c = cj[p1];
      const uint16_t next = static_cast<uint16_t>(a[r][c] + 1);
      for (int k = 0; k < 8; ++k) {
        // No corner test: a diagonal step passes between two blocked cells. The neighbour
        // is written to the queue's next entry always, and kept only when it is entered, so
        // that the loop has no branch to mispredict.
        const int ti = r + di[k], tj = c + dj[k];
        uint16_t& cell = a[ti][tj];
        const bool enter = cell == unreached;
        cell = enter ? next : cell;
        ci[p2 + 1] = static_cast<uint8_t>(ti);
        cj[p2 + 1] = static_cast<uint8_t>(tj);
        p2 += enter;
      }
    }
  }
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= M; ++j)
      if (a[i][j] == blocked) a[i][j] = unreached;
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

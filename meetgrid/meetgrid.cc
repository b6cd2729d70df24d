#include "meetgrid.h"

namespace meetgrid {

namespace {

const int16_t di[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
const int16_t dj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The wave's queue holds every cell of the largest grid, so no input can overrun it.
uint8_t ci[max_side * max_side], cj[max_side * max_side];

// A blocked cell while the wave runs: never equal to `unreached`, never a count.
constexpr uint16_t blocked = unreached - 1;

}  // namespace

Load load(kitio::TextIn& in, Grid& g) {
  if (!in.read_int(g.N) || !in.read_int(g.M)) return Load::no_size;
  if (g.N < 1 || g.N > max_side || g.M < 1 || g.M > max_side) return Load::bad_size;
  in.skip_line();
  for (int i = 0; i <= g.N + 1; ++i)
    for (int j = 0; j <= g.M + 1; ++j) g.Map[i][j] = 'X';
  // The grid lines, CRs dropped, up to a 0x1A or the end of the file.
  const std::string text = in.rest();
  std::size_t at = 0;
  for (int i = 1; i <= g.N && at < text.size(); ++i) {  // the rows left keep their 'X' fill
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t length = end - at;
    // Leading blanks are cells too; a short line's missing cells are free, as blanks would be;
    // characters past column M are ignored.
    for (int j = 1; j <= g.M; ++j)
      g.Map[i][j] = static_cast<std::size_t>(j) <= length ? static_cast<uint8_t>(text[at + j - 1]) : ' ';
    at = end + 1;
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
    uint16_t* const cells = a.cell;
    int offset[8];
    for (int k = 0; k < 8; ++k) offset[k] = di[k] * side + dj[k];
    cells[ci[0] * side + cj[0]] = 0;
    int p2 = 0;
    for (int p1 = 0; p1 <= p2; ++p1) {
      const int r = ci[p1], c = cj[p1], at = r * side + c;
      const uint16_t next = static_cast<uint16_t>(cells[at] + 1);
      for (int k = 0; k < 8; ++k) {
        // No corner test: a diagonal step passes between two blocked cells.
        uint16_t& cell = cells[at + offset[k]];
        if (cell == unreached) {
          cell = next;
          ++p2;
          ci[p2] = static_cast<uint8_t>(r + di[k]);
          cj[p2] = static_cast<uint8_t>(c + dj[k]);
        }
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

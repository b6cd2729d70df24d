// The wave's tables, which meet.out shows only through the chosen cell.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meetgrid.h"

namespace {

// A failed load is recorded by EXPECT and does not stop the test, which goes on with whatever g
// then holds.
meetgrid::Grid grid_of(const char* text) {
  meetgrid::Grid g;
  kitio::TextIn in(text, std::strlen(text));
  EXPECT_EQ(meetgrid::load(in, g), meetgrid::Load::ok);
  return g;
}

// The rows of the playing area, 255 for unreached as the classic tables show it.
std::vector<std::vector<int>> wave(const meetgrid::Grid& g, char mark, meetgrid::Table& a) {
  // The table outlives each call, so it is replaced first and no value from an earlier wave can
  // pass for a result of this one.
  a = meetgrid::Table{};
  meetgrid::lee(g, static_cast<uint8_t>(mark), a);
  std::vector<std::vector<int>> rows;
  for (int i = 1; i <= g.N; ++i) {
    rows.emplace_back();
    for (int j = 1; j <= g.M; ++j) rows.back().push_back(a[i][j] == meetgrid::unreached ? 255 : a[i][j]);
  }
  return rows;
}

// Checks the frame around the playing area, rows 0 and N + 1 and columns 0 and M + 1. It reads the
// table as the last wave left it, so call it after wave.
bool border_is_zero(const meetgrid::Grid& g, const meetgrid::Table& a) {
  for (int i = 0; i <= g.N + 1; ++i)
    if (a[i][0] || a[i][g.M + 1]) return false;
  for (int j = 0; j <= g.M + 1; ++j)
    if (a[0][j] || a[g.N + 1][j]) return false;
  return true;
}

meetgrid::Table a;

TEST(Lee, DiagonalPassage) {
  meetgrid::Grid g = grid_of("3 3\nRX.\nX.X\n.XJ\n");
  // The free centre touches R only by a corner and gets 1; the other three corners, J's cell
  // included, get 2 through it.
  EXPECT_EQ(wave(g, 'R', a), (std::vector<std::vector<int>>{{0, 255, 2}, {255, 1, 255}, {2, 255, 2}}));
  EXPECT_TRUE(border_is_zero(g, a));
}

TEST(Lee, StartWalledIn) {
  meetgrid::Grid g = grid_of("3 3\nXXX\nXRX\nXXX\n");
  EXPECT_EQ(wave(g, 'R', a), (std::vector<std::vector<int>>{{255, 255, 255}, {255, 0, 255}, {255, 255, 255}}));
}

TEST(Lee, LastMarkIsTheStart) {
  meetgrid::Grid g = grid_of("1 5\nR.J.R\n");
  // With R in columns 1 and 5, distances count from column 5, so the first R is an ordinary cell
  // at 4.
  EXPECT_EQ(wave(g, 'R', a), (std::vector<std::vector<int>>{{4, 3, 2, 1, 0}}));
  EXPECT_EQ(wave(g, 'J', a), (std::vector<std::vector<int>>{{2, 1, 0, 1, 2}}));
}

TEST(Lee, OneCellAndItsBorder) {
  meetgrid::Grid g = grid_of("1 1\nR\n");
  EXPECT_EQ(wave(g, 'R', a), (std::vector<std::vector<int>>{{0}}));
  EXPECT_TRUE(border_is_zero(g, a));
}

TEST(Lee, MissingMarkReachesNothing) {
  meetgrid::Grid g = grid_of("2 2\nR.\n..\n");
  EXPECT_EQ(wave(g, 'J', a), (std::vector<std::vector<int>>{{255, 255}, {255, 255}}));
}

TEST(Load, ShortLinesAreFreeAndMissingRowsBlocked) {
  meetgrid::Grid g = grid_of("3 4\r\nR\r\n X\r\n");
  std::string rows;
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 5; ++j) rows += static_cast<char>(g.Map[i][j]);
    rows += '/';
  }
  // Row 1 holds only R and is padded with three blanks; row 3 has no line and is all X, like the
  // border.
  EXPECT_EQ(rows, "XXXXXX/XR   X/X X  X/XXXXXX/XXXXXX/");
}

}  // namespace

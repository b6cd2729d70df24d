// The routines under agrum's answer: the merge sort's order, the wrapping side test, the
// walk and its cyclic order, the two chains.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agrum.h"

namespace {

struct Stake {
  int x, y, d;
};

// Stake k of the tables is element k - 1 of the list, since the tables count from 1. An empty list
// leaves N at 0, for tests that fill in the fields themselves.
std::unique_ptr<agrum::Agrum> with(const std::vector<Stake>& stakes) {
  auto a = std::make_unique<agrum::Agrum>();  // value-initialised: every table 0
  a->N = static_cast<int>(stakes.size());
  for (int k = 1; k <= a->N; ++k) {
    a->x[k] = static_cast<int16_t>(stakes[k - 1].x);
    a->y[k] = static_cast<int16_t>(stakes[k - 1].y);
    a->d[k] = static_cast<int16_t>(stakes[k - 1].d);
  }
  return a;
}

// The order is by x and then by y. Stakes 1, 3 and 6 share the point (0, 0) and must come out as
// 6, 3, 1, after stake 4 at (0, -2).
TEST(Sort, EqualPointsComeOutReversed) {
  auto a = with({{0, 0, 0}, {5, 1, 0}, {0, 0, 0}, {0, -2, 0}, {5, -1, 0}, {0, 0, 0}});
  for (int p = 1; p <= 6; ++p) a->o[p] = p;
  a->sort(1, 6);
  EXPECT_EQ(std::vector<int>(a->o + 1, a->o + 7), (std::vector<int>{4, 6, 3, 1, 5, 2}));
}

// The coordinates must compare as signed numbers: read as unsigned 16-bit values, -3 would be
// 65533 and stake 3 would come last.
TEST(Sort, NegativeBeforePositive) {
  auto a = with({{0, 2, 0}, {0, -9, 0}, {-3, 7, 0}});
  for (int p = 1; p <= 3; ++p) a->o[p] = p;
  a->sort(1, 3);
  EXPECT_EQ(std::vector<int>(a->o + 1, a->o + 4), (std::vector<int>{3, 2, 1}));
}

TEST(Sort, EmptyAndSingleRangesUnchanged) {
  auto a = with({{9, 9, 0}, {1, 1, 0}});
  a->o[1] = 1;
  a->o[2] = 2;
  a->sort(1, 1);
  // A first place beyond the last one is an empty range.
  a->sort(2, 1);
  EXPECT_EQ(a->o[1], 1);
  EXPECT_EQ(a->o[2], 2);
}

// The expected signs are those of a*x + b*y + c, with the arguments in the order a, b, c, x, y.
// The first case is 0*7 + 1*(-5) + 0 = -5, hence -1.
TEST(Semn, Signs) {
  EXPECT_EQ(agrum::semn(0, 1, 0, 7, -5), -1);
  EXPECT_EQ(agrum::semn(0, 1, 0, 7, 5), 1);
  EXPECT_EQ(agrum::semn(1, -1, 0, 3, 3), 0);
  EXPECT_EQ(agrum::semn(0, 0, 0, 12345, -999), 0);
}

TEST(Semn, ProductsAndSumsWrapIn32Bits) {
  EXPECT_EQ(agrum::semn(65536, 0, 0, 65536, 0), 0);                       // 2^32 wraps to 0
  EXPECT_EQ(agrum::semn(65536, 0, 0, 32768, 0), -1);                      // 2^31 is negative
  // The largest value alone stays positive, so the next case turns negative only through the 1
  // added to it.
  EXPECT_EQ(agrum::semn(0, 0, INT32_MAX, 0, 0), 1);
  EXPECT_EQ(agrum::semn(1, 0, INT32_MAX, 1, 0), -1);                      // the sum wraps
  EXPECT_EQ(agrum::semn(-32768, -32768, 0, -32768, -32768), -1);          // 2^30 + 2^30 wraps to -2^31
}

TEST(Dist2d, Distances) {
  EXPECT_EQ(agrum::dist2d(0, 0, 3, 4), 5.0);
  EXPECT_EQ(agrum::dist2d(-7, 2, -7, 2), 0.0);
}

// Where the cyclic order is given, place 0 repeats place N and place N+1 repeats place 1. In the
// square, place 0 is therefore (0, 10), the same as place 4.
struct WalkCase {
  const char* name;
  std::vector<Stake> stakes;
  std::vector<int> walk;                       // stake numbers at places 1..N+1
  std::vector<std::pair<int, int>> cyclic;     // xo, yo at places 0..N+1, where given
};

TEST(Walk, Examples) {
  const WalkCase cases[] = {
      {"square", {{10, 10, 0}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {2, 3, 1, 4, 2},
       {{0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"stake on a side", {{0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {6, 3, 0}, {4, 6, 0}, {0, 6, 0}, {-2, 3, 0}},
       {7, 1, 3, 2, 4, 5, 6, 7}, {}},
      {"vertical left side", {{0, 0, 0}, {0, 5, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}}, {1, 4, 5, 3, 2, 1}, {}},
      {"vertical right side", {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {10, 10, 0}, {0, 10, 0}}, {1, 2, 3, 4, 5, 1}, {}},
      {"one line", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {1, 2, 3, 1}, {}},
      {"two stakes", {{0, 0, 0}, {3, 4, 0}}, {1, 2, 1}, {{3, 4}, {0, 0}, {3, 4}, {0, 0}}},
      {"negative square", {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {1, 2, 3, 4, 1}, {}},
  };
  for (const WalkCase& c : cases) {
    auto a = with(c.stakes);
    a->order();
    // Every stake in these cases lies on the walk, even those in the middle of a side, and the
    // first one is entered again at the end, hence N + 1 entries. A wrong height ends the test
    // before the stack is read.
    ASSERT_EQ(a->height, a->N + 1) << c.name;
    std::vector<int> walk;
    // The stack holds places in the sorted order, so each entry goes through o to give a stake
    // number.
    for (int j = 1; j <= a->height; ++j) walk.push_back(a->o[a->stack[j]]);
    EXPECT_EQ(walk, c.walk) << c.name;
    if (c.cyclic.empty()) continue;
    std::vector<std::pair<int, int>> cyclic;
    for (int j = 0; j <= a->N + 1; ++j) cyclic.emplace_back(a->xo[j], a->yo[j]);
    EXPECT_EQ(cyclic, c.cyclic) << c.name;
  }
}

TEST(Walk, StakeInsideCopiesNPlacesOfTheShortWalk) {
  // The centre stake is no vertex: the walk closes after 5 entries of 6, and the cyclic order
  // takes in the closing entry (position 1 again).
  auto a = with({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {2, 2, 1}});
  a->order();
  EXPECT_EQ(a->height, 5);
  std::vector<std::pair<int, int>> cyclic;
  for (int j = 0; j <= 6; ++j) cyclic.emplace_back(a->xo[j], a->yo[j]);
  // Place 5 is the closing corner (0, 0), which place 0 repeats, and place 6 repeats place 1. That
  // puts (0, 0) at four of the seven places.
  EXPECT_EQ(cyclic, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {0, 0}}));
}

// The two gains of 10 are at places 1 and 5, neighbours across the end of the circle, so only one
// can be taken, along with a single 1: 11. If the ends were not neighbours, places 1, 3 and 5
// would give 21.
TEST(Chains, PlacesOneAndNAreNeighbours) {
  auto a = with({});
  a->N = 5;
  const double v[] = {0, 10, 1, 1, 1, 10};
  std::copy(v, v + 6, a->v);
  EXPECT_EQ(a->chains(), 11.0);
}

// Choosing nothing is allowed and gives 0, which beats any negative gain.
TEST(Chains, NegativeGainsAreNeverChosen) {
  auto a = with({});
  a->N = 4;
  const double v[] = {0, -1, -2, -3, -4};
  std::copy(v, v + 5, a->v);
  EXPECT_EQ(a->chains(), 0.0);
}

// The text ends inside stake 3, after its x and y, and stake 4 is absent. N still comes from the
// first number, and the unread fields keep the zeros they started with.
TEST(Read, MissingStakesStayAtZero) {
  const char text[] = "4\n0 0 1\n4 0 1\n0 3";
  kitio::TextIn in(text, sizeof text - 1);
  auto a = with({});
  a->read(in);
  EXPECT_EQ(a->N, 4);
  EXPECT_EQ(std::vector<int>({a->x[3], a->y[3], a->d[3], a->x[4], a->y[4], a->d[4]}),
            (std::vector<int>{0, 3, 0, 0, 0, 0}));
}

}  // namespace

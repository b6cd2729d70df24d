// What a round came to, problem by problem: the most a contestant could score, how the
// contestants did, and how many solved each test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record/results.h"

namespace kit {

struct ProblemFigures {
  std::string problem;
  int max_points = 0;  // every test of the problem correct
  double average = 0;  // the points of every contestant of the round, on average
  int best = 0;
  std::vector<std::pair<int, int>> solved;  // each test's number, and how many had it correct
};

// One entry per problem of the round, in its order.
std::vector<ProblemFigures> figures(const Results& r);

}  // namespace kit

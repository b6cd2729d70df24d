#include "record/figures.h"

#include <algorithm>
#include <map>

#include "frame.h"

namespace kit {

namespace {

// The problem's results of each contestant who has one.
std::vector<const ProblemResult*> results_of(const Results& r, const std::string& problem) {
  std::vector<const ProblemResult*> all;
  for (const ContestantRecord& c : r.contestants)
    for (const ProblemResult& p : c.problems)
      if (p.problem == problem) all.push_back(&p);
  return all;
}

}  // namespace

std::vector<ProblemFigures> figures(const Results& r) {
  std::vector<ProblemFigures> out;
  for (const ProblemInfo& info : r.problems) {
    ProblemFigures f;
    f.problem = info.name;
    std::map<int, int> solved;  // the tests any contestant ran, by number
    long sum = 0;
    for (const ProblemResult* p : results_of(r, info.name)) {
      sum += p->total;
      f.best = std::max(f.best, p->total);
      for (const TestRecord& t : p->tests) solved[t.test] += t.verdict == grader::Verdict::correct ? 1 : 0;
    }
    // No one ran a test (every source failed to compile): the tests are 0 to the count.
    if (solved.empty())
      for (int t = 0; t < info.tests; ++t) solved[t] = 0;
    for (const auto& [test, n] : solved) {
      f.max_points += grader::points_of(test);
      f.solved.emplace_back(test, n);
    }
    f.average = r.contestants.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(r.contestants.size());
    out.push_back(f);
  }
  return out;
}

}  // namespace kit

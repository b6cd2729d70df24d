/*
 * Matches two records by contestant name, problem and test number, and reports what differs. The
 * later record is walked and the earlier one only looked up, so a test found in the earlier one
 * alone is not listed. Each contestant's changes become one string, and an empty one means
 * unchanged. The count of runs is carried by reference from contestant to contestant into the
 * totals line.
 */
#include "record/changes.h"

namespace kit {

namespace {

const ContestantRecord* contestant_of(const Results& r, const std::string& name) {
  for (const ContestantRecord& c : r.contestants)
    if (c.name == name) return &c;
  return nullptr;
}

// Takes the null that contestant_of() gives for a newcomer, whose tests then all count as new.
const TestRecord* test_of(const ContestantRecord* c, const std::string& problem, int test) {
  if (!c) return nullptr;
  for (const ProblemResult& p : c->problems)
    if (p.problem == problem)
      for (const TestRecord& t : p.tests)
        if (t.test == test) return &t;
  return nullptr;
}

// std::to_string() writes a minus itself, so 5 gives "+5", 0 gives "+0" and -5 stays "-5".
std::string signed_text(int v) { return (v >= 0 ? "+" : "") + std::to_string(v); }

// The changed tests of one contestant, as "PROBLEM test N OLD -> NEW (+D)"; `runs` counts them.
std::string changed_tests(const ContestantRecord* was, const ContestantRecord& now, int& runs) {
  std::string line;
  for (const ProblemResult& p : now.problems)
    for (const TestRecord& t : p.tests) {
      const TestRecord* old = test_of(was, p.problem, t.test);
      // A changed time, output or why line alone is no change; a test without an old record is
      // one, even at 0 points.
      if (old && old->verdict == t.verdict && old->points == t.points) continue;
      ++runs;
      line += (line.empty() ? "" : "; ") + p.problem + " test " + std::to_string(t.test) + " " +
              (old ? verdict_word(old->verdict) : "(none)") + " -> " + verdict_word(t.verdict) + " (" +
              signed_text(t.points - (old ? old->points : 0)) + ")";
    }
  return line;
}

}  // namespace

std::vector<std::string> change_lines(const Results& before, const Results& after) {
  std::vector<std::string> lines;
  int gained = 0, lost = 0, runs = 0;
  for (const ContestantRecord& now : after.contestants) {
    const ContestantRecord* was = contestant_of(before, now.name);
    const std::string tests = changed_tests(was, now, runs);
    if (tests.empty()) continue;
    const int old_total = was ? was->total : 0;
    const int delta = now.total - old_total;
    // Changes of +5 and -5 cancel out: such a contestant counts as changed, but neither as gained
    // nor as lost.
    gained += delta > 0;
    lost += delta < 0;
    lines.push_back(shown_name(now.name) + " " + signed_text(delta) + " (" + std::to_string(old_total) + " -> " +
                    std::to_string(now.total) + "): " + tests);
  }
  // Taken before the totals line joins the list, or that line would count as a contestant.
  const std::size_t changed = lines.size();
  lines.push_back(std::to_string(changed) + " contestants changed (" + std::to_string(gained) + " gained, " +
                  std::to_string(lost) + " lost), " + std::to_string(after.contestants.size() - changed) +
                  " unchanged; " + std::to_string(runs) + " runs changed");
  return lines;
}

}  // namespace kit

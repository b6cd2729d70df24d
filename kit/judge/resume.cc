/*
 * Reads an organiser's choice of runs to grade again, and ties a grading to the results store.
 * all_kept tells whether stored runs cover every test; resume_from loads those there are and sets
 * the hook that saves new ones. Both start the sitting in the store before taking runs from it.
 */
#include "judge/resume.h"


namespace kit {

namespace {

bool any(const std::string& part) { return part.empty() || part == "*"; }

// The test number of `part`: one digit, as the tests are numbered.
bool test_number(const std::string& part, int& test) {
  if (any(part)) return test = -1, true;
  if (part.size() != 1 || part[0] < '0' || part[0] > '9') return false;
  test = part[0] - '0';
  return true;
}

}  // namespace

bool parse_regrade(const std::string& text, Regrade& r, std::string& error) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // "ana//3" splits into "ana", "" and "3": test 3 of ana on any problem. The piece after the last
  // slash is added below, so parts[0] exists even for empty text.
  for (std::size_t at; (at = text.find('/', from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  r = Regrade{};
  if (parts.size() > 3) return error = "more than CONTESTANT/PROBLEM/TEST: " + text, false;
  if (!any(parts[0])) r.contestant = parts[0];
  if (parts.size() > 1 && !any(parts[1])) r.problem = parts[1];
  if (parts.size() > 2 && !test_number(parts[2], r.test))
    return error = "a test is a number from 0 to 9: " + parts[2], false;
  if (r.contestant.empty() && r.problem.empty() && r.test < 0) return error = "nothing chosen: " + text, false;
  return true;
}

bool regrades(const std::vector<Regrade>& r, const std::string& contestant, const std::string& problem, int test) {
  for (const Regrade& g : r)
    if ((g.contestant.empty() || g.contestant == contestant) && (g.problem.empty() || g.problem == problem) &&
        (g.test < 0 || test < 0 || g.test == test))
      return true;
  return false;
}

bool all_kept(store::Store& db, const store::RunIdentity& id, const std::set<int>& again) {
  // The sitting's row first: a run kept for another is copied to it.
  std::string error;
  if (!db.start(id, {}, "", error)) return false;
  for (const store::TestHashes& t : id.tests) {
    store::Run run;
    // One test to grade again, or one the store cannot give, settles it; with no tests at all the
    // answer is true.
    if (again.count(t.test) || !db.take_run(id, t, run)) return false;
  }
  return true;
}

bool resume_from(store::Store& db, const store::RunIdentity& id, const std::set<int>& again, Options& o,
                 std::string& error, const CompileRecord& compile, const std::string& program) {
  if (!db.start(id, compile, program, error)) return false;
  o.kept.clear();
  for (const store::TestHashes& t : id.tests) {
    store::Run run;
    if (!again.count(t.test) && db.take_run(id, t, run)) o.kept[t.test] = run;
  }
  // The hook copies `id` but refers to `db`, so the store must outlive `o.on_test`.
  o.on_test = [&db, id](const store::Run& run, std::string& why) { return db.save_run(id, run, why); };
  return true;
}

}  // namespace kit

#include "judge/board.h"
#include "judge/contest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "judge/identity.h"
#include "judge/limits.h"
#include "judge/package_check.h"
#include "judge/codec.h"
#include "kitio.h"
#include "judge/pool.h"
#include "judge/report_text.h"
#include "judge/resume.h"
#include "record/names.h"
#include "base/path.h"
#include "base/stage.h"

namespace kit {

namespace {

using stage::is_dir;

struct Graded {
  ProblemResult result;
  std::string text;
  bool interrupted = false;
  std::string program;  // the compiled program's hash
};

// One contestant on one problem, while it is graded.
struct Sitting {
  const Contest& c;
  const ContestProblem& cp;
  const std::string& name;
  const std::string& work;
  Graded g;
  store::Store* db = nullptr;  // where each test goes as it is graded; none: no store
  const store::RunIdentity* id = nullptr;
};

// No program to run: every test is worth 0, and the report says so.
void zero(Sitting& s, const std::string& why) {
  ProblemResult& p = s.g.result;
  s.g.text += why;
  // A package has no score report of the kit's problems: its own last line says it.
  if (s.cp.package) {
    p.report = s.cp.package->short_name + ": 0 points\n";
    s.g.text += p.report;
    return;
  }
  std::string scores;
  for (const Test& t : s.cp.tests) scores += "0 " + std::to_string(t.number) + "\r\n";
  std::string error;
  if (!score_report(s.name, scores, p.report, error)) {
    p.failed = true;
    p.failures.push_back("the score report failed: " + error);
  }
  s.g.text += p.report;
}

// What cannot be graded (two sources, a link, a language the kit lacks) is the contestant's
// own mistake: 0 points, shown like a compile error, and no fault of the kit; so is no
// source at all. True when the source is one of these.
bool nothing_to_compile(Sitting& s, const Source& src) {
  ProblemResult& p = s.g.result;
  if (!src.refused.empty()) {
    p.compile.attempted = true;
    p.compile.ok = false;
    p.compile.output = src.refused + "\n";
    zero(s, "compile error:\n" + p.compile.output);
    return true;
  }
  if (src.path.empty()) {
    p.submitted = false;
    zero(s, "no source: 0 points\n");
    return true;
  }
  return false;
}

// The tests of the sitting that the organiser asked to grade again.
std::set<int> regraded_tests(const Sitting& s) {
  std::set<int> again;
  for (const Test& t : s.cp.tests)
    if (regrades(s.c.regrade, s.name, s.cp.problem->name, t.number)) again.insert(t.number);
  return again;
}

// The compiled program over the problem's tests, graded, into the sitting's record.
void run_tests(Sitting& s, const Compiled& built, const Identity& id) {
  Options o;
  o.problem = s.cp.problem;
  o.tests = s.cp.tests;
  o.limits = s.cp.limits;
  o.identity = id;
  o.kit_bin = s.c.kit_bin;
  o.work = s.work;
  o.accept_exit_code = s.c.accept_exit_code;
  o.package = s.cp.package.get();
  o.validator = s.cp.validator;
  o.validator_binds = s.cp.validator_binds;
  std::string error;
  if (s.db && !resume_from(*s.db, *s.id, regraded_tests(s), o, error, s.g.result.compile, s.g.program)) {
    s.g.result.failed = true;
    s.g.result.failures.push_back("cannot keep the result in the store " + s.c.store + ": " + error);
  }
  Outcome out = grade({s.name, built.command, built.binds}, o);
  ProblemResult graded = record(out, *s.cp.problem);
  ProblemResult& p = s.g.result;
  p.tests = graded.tests;
  p.report = graded.report;
  p.total = graded.total;
  p.failed = p.failed || graded.failed;
  p.failures.insert(p.failures.end(), graded.failures.begin(), graded.failures.end());
  s.g.interrupted = out.interrupted;
  s.g.text += out.text;
}

// Every test of the sitting graded before (a test dropped, or a kit stopped before it made
// the report): its runs taken, the compiled program's record with them, nothing compiled or
// run, and the report made anew. False when something must run.
bool taken_whole(Sitting& s, const Identity& id) {
  std::string program;
  if (!s.db || !all_kept(*s.db, *s.id, regraded_tests(s)) || !s.db->compiled(*s.id, s.g.result.compile, program))
    return false;
  s.g.program = program;
  board::say(shown_name(s.name) + ": " + s.g.result.problem + ": every test graded before, nothing compiled");
  run_tests(s, Compiled{s.g.result.compile, {"(taken from the store)"}, {}, false}, id);
  return true;
}

// One contestant on one problem: the source compiled, the tests run and graded, the report.
Graded grade_one(const Contest& c, const Identity& id, std::size_t who, std::size_t which, const std::string& work,
                 store::Store* db) {
  const Source& src = c.sources[who][which];
  Sitting s{c, c.problems[which], c.contestants[who], work, {}, db, db ? &c.identities[who][which] : nullptr};
  ProblemResult& p = s.g.result;
  p.problem = s.cp.problem->name;
  mkdir(work.c_str(), 0711);
  std::string base = name_of(src.path);
  // A file name is shown as printable text: only its stem is known to be the problem's name.
  s.g.text = "== " + shown_name(s.name) + ": " + p.problem + (src.path.empty() ? "" : " (" + printable(base) + ")") + "\n";
  for (const std::string& note : src.notes) s.g.text += "note: " + note + "\n";
  if (nothing_to_compile(s, src)) return s.g;

  if (taken_whole(s, id)) return s.g;
  // The progress lines of the tests name the contestant only; this one says which problem.
  board::say(shown_name(s.name) + ": " + p.problem + ": compiling " + printable(base));
  Compiled built = compile(src.path, *src.language, work, c.compile_limits, id);
  p.compile = built.record;
  if (built.kit_failed) {
    p.failed = true;
    p.failures.push_back("the kit could not compile the source (see its compile output)");
  }
  if (!p.compile.ok) {
    zero(s, "compile error:\n" + p.compile.output);
    return s.g;
  }
  s.g.program = program_hash(work);
  run_tests(s, built, id);
  return s.g;
}

// One contestant's problem as the store holds it, else graded and kept there at once.
Graded kept_or_graded(const Contest& c, store::Store* db, const Identity& id, std::size_t who, std::size_t which,
                      const std::string& work) {
  if (!db) return grade_one(c, id, who, which, work, nullptr);
  store::Sitting kept;
  const store::RunIdentity& ri = c.identities[who][which];
  const bool again = regrades(c.regrade, c.contestants[who], c.problems[which].problem->name, -1);
  if (!again && db->find(store::key_of(ri), kept)) {
    // The progress lines say so: a round run again grades only what it lacks.
    board::say(shown_name(c.contestants[who]) + ": " + c.problems[which].problem->name +
               ": graded before, taken from the store");
    return {kept.result, kept.text, false, kept.program};
  }
  Graded g = grade_one(c, id, who, which, work, db);
  std::string error;
  // What an interrupt cut short (a compilation, a run) is no result: it is graded again.
  if (pool::cancelled()) g.interrupted = true;
  if (!g.interrupted && !db->save({ri, g.program, g.result, g.text}, error)) {
    g.result.failed = true;
    g.result.failures.push_back("cannot keep the result in the store " + c.store + ": " + error);
  }
  return g;
}

}  // namespace

std::vector<ContestProblem> find_problems(const std::string& dir, const Limits& defaults, std::string& error,
                                          bool* invalid) {
  std::vector<ContestProblem> found;
  if (!is_dir(dir)) {
    error = "no problems folder " + dir;
    return {};
  }
  for (const Problem& p : problems::all()) {
    std::string pdir = dir + "/" + p.name;
    if (!is_dir(pdir) || (!is_dir(pdir + "/tests") && problems::is_package(pdir))) continue;
    if (!is_dir(pdir + "/tests")) {
      error = "the problem folder " + pdir + " has no tests folder";
      return {};
    }
    ContestProblem cp;
    cp.problem = &p;
    cp.limits = defaults;
    if (!read_limits(pdir + "/limits", cp.limits, error)) return {};
    cp.tests = find_tests(pdir + "/tests", *cp.problem, error, invalid);
    if (!error.empty()) return {};
    found.push_back(cp);
  }
  if (!find_packages(dir, defaults, found, error, invalid)) return {};
  if (found.empty())
    error = "no problem folder (" + problems::names(problems::any) + ", each with tests/) in " + dir;
  return found;
}

bool find_contestants(const std::string& dir, Contest& c, std::string& error) {
  if (!is_dir(dir)) return error = "no contestants folder " + dir, false;
  for (const std::string& e : kitio::entries(dir)) {
    if (e[0] == '.' || !is_dir(dir + "/" + e)) continue;
    std::vector<std::string> names;
    for (const ContestProblem& cp : c.problems) names.push_back(cp.problem->name);
    c.contestants.push_back(e);
    c.sources.push_back(find_sources(dir + "/" + e, names, c.languages));
  }
  if (c.contestants.empty()) return error = "no contestant folder in " + dir, false;
  return true;
}

Results contest_header(const Contest& c) {
  Results r;
  r.command = "contest";
  r.kit_version = kit_version;
  r.started = utc_now();
  r.sandbox = c.protections;
  for (const ContestProblem& cp : c.problems)
    r.problems.push_back({cp.problem->name, static_cast<int>(cp.tests.size()), limits_record(cp.limits)});
  return r;
}

namespace {

// One contestant graded by its worker, in its own process, into its folder of c.work.
int grade_contestant(const Contest& c, std::size_t who, int slot) {
  board::own(slot);
  std::string dir = c.work + "/" + std::to_string(who);
  if (mkdir(dir.c_str(), 0711) != 0) {
    std::fprintf(stderr, "kit: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  Identity id = c.identity;
  id.uid = static_cast<uid_t>(c.uid_base + slot);
  id.gid = static_cast<gid_t>(c.uid_base + slot);
  ContestantRecord rec;
  rec.name = c.contestants[who];
  std::string all, error;
  bool interrupted = false;
  // Each worker has a connection of its own: SQLite's may not cross a fork.
  store::Store db;
  const bool keep = !c.store.empty() && db.open_for_runs(c.store, error);
  if (!c.store.empty() && !keep) std::fprintf(stderr, "kit: cannot open the store %s: %s\n", c.store.c_str(), error.c_str());
  for (std::size_t k = 0; k < c.problems.size() && !interrupted; ++k) {
    Graded g = kept_or_graded(c, keep ? &db : nullptr, id, who, k, dir + "/" + c.problems[k].problem->name);
    rec.total += g.result.total;
    interrupted = g.interrupted || pool::cancelled();
    all += g.text;
    rec.problems.push_back(std::move(g.result));
  }
  save_result(dir + "/result", {rec, all, interrupted});
  return interrupted ? 130 : 0;
}

// The workers' results as they come, shown in the round's order: a contestant waits until
// every one before it is shown.
struct InOrder {
  const Contest& c;
  const std::function<void(const std::string&)>& show;
  std::vector<WorkerResult> results;
  std::vector<char> loaded, ended;
  std::size_t shown = 0;

  InOrder(const Contest& contest, const std::function<void(const std::string&)>& s)
      : c(contest), show(s), results(contest.contestants.size()), loaded(results.size(), 0), ended(results.size(), 0) {}

  void worker_ended(std::size_t who) {
    ended[who] = 1;
    loaded[who] = load_result(c.work + "/" + std::to_string(who) + "/result", results[who]) ? 1 : 0;
    while (shown < ended.size() && ended[shown] && done(shown)) {
      if (show) show(text_of(shown));
      ++shown;
    }
  }
  // Graded to its end, or lost by a worker that no interrupt stopped.
  bool done(std::size_t who) const { return loaded[who] ? !results[who].interrupted : !pool::cancelled(); }
  std::string text_of(std::size_t who) const {
    return loaded[who] ? results[who].text : "kit: the results of " + shown_name(c.contestants[who]) + " were lost\n";
  }
  // The finished contestants that waited behind one that was not.
  void rest() {
    for (std::size_t who = shown; who < ended.size(); ++who)
      if (show && ended[who] && loaded[who] && done(who)) show(text_of(who));
  }
};

}  // namespace

Results run_contest(const Contest& c, std::vector<std::string>& text, bool& failed,
                    const std::function<void(const std::string&)>& show) {
  Results r = contest_header(c);
  text.assign(c.contestants.size(), "");
  failed = false;
  InOrder order(c, show);
  // One worker process a contestant, `jobs` at a time, each run slot with a user of its own.
  pool::run(c.contestants.size(), c.jobs, [&](std::size_t who, int slot) { return grade_contestant(c, who, slot); },
            [&](std::size_t who, int) { order.worker_ended(who); });
  if (pool::cancelled()) order.rest();

  for (std::size_t who = 0; who < c.contestants.size(); ++who) {
    WorkerResult& w = order.results[who];
    text[who] = order.text_of(who);
    if (!order.loaded[who]) failed = true;
    ContestantRecord& rec = w.record;
    rec.name = c.contestants[who];
    for (const ProblemResult& p : rec.problems)
      if (p.failed) failed = true;
    r.contestants.push_back(rec);
  }
  return r;
}

namespace {

// The scoreboard's rows, the head first: rank, contestant (with the name and school of the
// contestants file, where one was given), the points of each problem, the total.
std::vector<std::vector<std::string>> board_rows(const Results& r) {
  std::vector<std::string> head = {"rank", "contestant"};
  if (!r.people.empty()) head.insert(head.end(), {"name", "school"});
  for (const ProblemInfo& p : r.problems) head.push_back(p.name);
  head.push_back("total");
  std::vector<std::vector<std::string>> rows = {head};
  for (const Standing& s : scoreboard(r)) {
    std::vector<std::string> row = {std::to_string(s.rank), shown_name(s.contestant->name)};
    if (!r.people.empty()) {
      const Person* who = person_of(r, s.contestant->name);
      row.push_back(who ? shown_name(who->name) : "");
      row.push_back(who ? shown_name(who->school) : "");
    }
    for (const ProblemInfo& p : r.problems) {
      int points = 0;
      for (const ProblemResult& pr : s.contestant->problems)
        if (pr.problem == p.name) points = pr.total;
      row.push_back(std::to_string(points));
    }
    row.push_back(std::to_string(s.contestant->total));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::string scoreboard_text(const Results& r) {
  const std::vector<std::vector<std::string>> rows = board_rows(r);
  // The names to the left, numbers to the right; a column as wide as its most characters.
  const std::size_t names_end = r.people.empty() ? 2 : 4;
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], shown_width(row[k]));
  std::string out = "== scoreboard\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      std::string pad(width[k] - shown_width(row[k]), ' ');
      line += (k ? "  " : "") + (k >= 1 && k < names_end ? row[k] + pad : pad + row[k]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace kit

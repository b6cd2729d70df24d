// kit contest: every contestant's sources over every problem of a round, compiled once each,
// graded test by test with the kit's graders, reported with the kit's report, and ranked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "judge/compile.h"
#include "judge/grade.h"
#include "judge/resume.h"
#include "judge/sources.h"
#include "record/results.h"
#include "store/store.h"

namespace kit {

struct ContestProblem {
  const Problem* problem = nullptr;
  std::vector<Test> tests;
  Limits limits;
  // A problem package, read once and shared by every copy of the round: `problem` then points
  // to `named`, which only names it; its own output validator once compiled.
  std::shared_ptr<const problems::ProblemPackage> package = {};
  std::shared_ptr<const problems::Problem> named = {};
  std::vector<std::string> validator = {}, validator_binds = {};
};

struct Contest {
  std::vector<ContestProblem> problems;
  std::vector<std::string> contestants;             // names, in the order shown
  std::vector<std::vector<Source>> sources;         // [contestant][problem]
  std::vector<Language> languages;
  Limits compile_limits;
  Identity identity;    // sandboxed or not, as root or not; each run slot's user is set per worker
  long uid_base = 60000;  // run slot K runs as uid and gid uid_base + K
  std::vector<Protection> protections;  // what the sandbox gives here, as checked at start
  std::string kit_bin;  // the graders and score-report
  std::string work;     // a private scratch folder
  int jobs = 1;
  bool accept_exit_code = false;  // any exit code is a normal end, as Options has it
  // The results store, which each worker opens and writes as it finishes a contestant's
  // problem, and in which it first looks for one already graded; empty: none.
  std::string store;
  std::vector<std::vector<store::RunIdentity>> identities;  // [contestant][problem]
  // The runs to grade again whatever the store holds (--regrade).
  std::vector<Regrade> regrade;
};

// The problems of `dir`: its sub-folders named after a problem the kit grades, each with its
// tests in tests/ and optionally a limits file, in the order of the kit's problem table.
// Then every other sub-folder that holds a problem.yaml, as a problem package, by name (a
// folder named after a kit's problem is a package when it has no tests/).
// Other entries are left alone. An error text when none is there or one is broken (a
// problem's folder without tests/ among them, or a package that cannot be read).
std::vector<ContestProblem> find_problems(const std::string& dir, const Limits& defaults, std::string& error,
                                          bool* invalid = nullptr);

// The contestants of `dir` (its sub-folders, by name, any bytes: shown_name() shows them) and
// each one's sources (find_sources). What a contestant's folder holds is that contestant's
// alone and never an error here.
bool find_contestants(const std::string& dir, Contest& c, std::string& error);

// The record's header of the round: the command, its start, the sandbox and the problems.
Results contest_header(const Contest& c);

// Grades everything, `jobs` contestants at a time, each in a worker process of its own. `text`
// gets, per contestant, what it printed for each problem; `failed` tells that the kit could
// not do its own part somewhere. A contestant's problem that the store holds with the same
// identity is taken from it, not graded again. `show`, when given, gets each contestant's
// text as soon as that contestant and every one before it are finished, in the round's
// order, so that what it shows is a beginning of the whole round's output; when the round is
// interrupted it gets, at the end, the finished ones that waited for an unfinished one.
Results run_contest(const Contest& c, std::vector<std::string>& text, bool& failed,
                    const std::function<void(const std::string&)>& show = {});

// The scoreboard as text: rank, contestant (and its name and school where the record has a
// contestants file's people), points per problem and total, ties sharing a rank; the columns
// lined up by characters.
std::string scoreboard_text(const Results& r);

}  // namespace kit

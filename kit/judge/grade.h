// kit grade: a contestant program over a problem's tests, each test run under limits in a
// scratch folder, graded with the graders' own frame, and the kit's own score report.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "judge/run.h"
#include "problems/package.h"
#include "problems/problems.h"
#include "record/results.h"
#include "store/store.h"

namespace kit {

using problems::Problem;

struct Test {
  int number;
  std::string dir;
  std::string name = {};  // a package's test: its name below data/ ("secret/group1/01")
};

struct TestResult {
  int test = 0;
  RunResult run;
  std::string grader_line;  // what the grader printed, as its program prints it
  int grader_exit = 0;      // the exit code its program would give
  grader::Verdict verdict = grader::Verdict::judge_error;
  int points = 0;
  std::string why;  // where an incorrect answer first differs, or what stopped grading
  std::optional<TestRecord> kept;  // a run graded before and taken as it was: its record
};

struct Contestant {
  std::string name;
  std::vector<std::string> command;  // the program and its arguments
  std::vector<std::string> binds = {};  // host files its runs see read-only at the same place (a JVM's)
};

struct Outcome {
  std::string name;
  std::vector<TestResult> tests;
  std::string report;  // score-report's output, unchanged
  int total = 0;
  bool failed = false;  // the kit could not do its own part (a grader, the report or the sandbox failed)
  std::vector<std::string> failures;  // each of them, "test N: why" or why
  bool interrupted = false;  // stopped by SIGINT or SIGTERM: the tests after the last one were not run
  std::string text;     // everything printed for this contestant
};

struct Options {
  const Problem* problem = nullptr;
  // A problem package: graded by its own rules (package_grade.h), `problem` then only names it.
  const problems::ProblemPackage* package = nullptr;
  // Its own output validator, compiled (package_programs.h): its command and binds; none for
  // the default validator.
  std::vector<std::string> validator = {}, validator_binds = {};
  std::vector<Test> tests;
  Limits limits;
  Identity identity;
  std::string kit_bin;  // where score-report is
  std::string work;     // a private scratch folder for this contestant, the kit's own
  // Any exit code is a normal end, for programs whose exit code is left to chance (old DOS
  // compilers); a signal still ends the run badly.
  bool accept_exit_code = false;
  // Tests graded before, by number: taken as they are, not run again (their text, points and
  // score line as they were).
  std::map<int, store::Run> kept;
  // Called as each test is graded, before the next starts: to keep it at once; false, with
  // why, when it could not be kept.
  std::function<bool(const store::Run&, std::string&)> on_test;
};

// Grades one contestant. Progress goes to standard error as it happens.
Outcome grade(const Contestant& c, const Options& o);

// The test folders of `dir`: sub-folders named by a number from 0 to 9. An error text when
// there is none, a number appears twice, a folder is numbered past 9 (the graders and the
// score file know a test by one digit), or a folder lacks the reference answer. A folder
// numbered past 9 is a broken test, not bad use: `invalid` is then set.
std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error, bool* invalid = nullptr);

// One test's result as the results record has it.
TestRecord record_of(const TestResult& t);

// Hands the test just graded (the last of `out`'s tests) to the store by `o.on_test`, with
// what was printed for it since `text_at`, before the next test starts; nothing without a
// store. The kit's failure to say when it cannot be kept, else empty.
std::string keep_test(const Options& o, const Outcome& out, int number, std::size_t text_at, store::Run run);

// How a run ended and what it used, as a test's line shows it: "exit 0 (CPU 0.00 s, wall
// 0.00 s, 0.2 MiB)".
std::string run_figures(const RunResult& run);

// A test graded before, as the store kept it: its verdict, points and why, and the record.
TestResult kept_result(const store::Run& k);

// The contestant's results on the problem, as the results record has them.
ProblemResult record(const Outcome& o, const Problem& p);

}  // namespace kit

// kit grade: a contestant program over a problem's tests, each test run under limits in a
// scratch folder, graded with the kit's own grader, and the kit's own score report.
#pragma once

#include <string>
#include <vector>

#include "record/results.h"
#include "judge/run.h"

namespace kitio {
class Scanner;
}

namespace kit {

struct Problem {
  const char* name;
  const char* input;   // the one input file; nullptr: every file of the test but the answer
  const char* output;  // what the contestant writes
  const char* answer;  // the reference answer
  const char* grader;  // the grader program beside kit
  // The grader's own comparison, run again to say why an answer is wrong.
  bool (*compare)(kitio::Scanner& reference, kitio::Scanner& output, std::string* why);
};

// Removes `path` and everything below it, never following a link; false when something is left.
bool remove_tree(const std::string& path);

// Runs one of the kit's own programs in `dir` and returns what it printed; a code of -1: it
// could not be started at all.
std::string run_tool(const std::vector<std::string>& argv, const std::string& dir, int* code);

// The problems the kit can grade; nullptr when `name` is none of them.
const Problem* find_problem(const std::string& name);

struct Test {
  int number;
  std::string dir;
};

struct TestResult {
  int test = 0;
  RunResult run;
  std::string grader_line;  // what the grader printed, as it printed it
  int grader_exit = 0;
  std::string verdict;      // correct, incorrect, missing, error
  int points = 0;
  std::string why;          // where an incorrect answer first differs, or what stopped grading
};

struct Contestant {
  std::string name;
  std::vector<std::string> command;  // the program and its arguments
};

struct Outcome {
  std::string name;
  std::vector<TestResult> tests;
  std::string report;  // score-report's output, unchanged
  int total = 0;
  bool failed = false;  // the kit could not do its own part (a grader, the report or the sandbox failed)
  bool interrupted = false;  // stopped by SIGINT or SIGTERM: the tests after the last one were not run
  std::string text;     // everything printed for this contestant
};

struct Options {
  const Problem* problem = nullptr;
  std::vector<Test> tests;
  Limits limits;
  Identity identity;
  std::string kit_bin;  // where the graders and score-report are
  std::string work;     // a private scratch folder for this contestant, the kit's own
  bool progress_bar = false;
};

// Grades one contestant. Progress goes to standard error as it happens.
Outcome grade(const Contestant& c, const Options& o);

// The test folders of `dir`: sub-folders named by a number from 0 to 9. An error text when
// there is none, a number appears twice, or a folder lacks the reference answer.
std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error);

// The contestant's results on the problem, as the results record has them.
ProblemResult record(const Outcome& o, const Problem& p);

}  // namespace kit

// The record of one grading or one contest. Every form kit shows results in (the JSON file,
// the page) is rendered from this record alone, so that no two of them can disagree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "kitio_printable.h"
#include "record/names.h"
#include "sandbox/types.h"

namespace kit {

struct TestRecord {
  int test = 0;
  Ended status = Ended::not_started;  // how the run ended; as one word, status_word()
  std::optional<int> exit_code;  // for exited
  std::optional<int> signal;     // the signal that ended the run
  std::string ended;             // the same in words: "exit 0", "signal 11 (SIGSEGV)", ...
  double cpu_s = 0, wall_s = 0;
  long peak_kib = 0;
  grader::Verdict verdict = grader::Verdict::judge_error;  // as one word, verdict_word()
  int points = 0;
  std::string why;      // where a wrong answer first differs, or what stopped grading
  // The first bytes of the program's output, as the store keeps them, for the page (at most
  // output_shown_bytes of them), and its whole size; -1: none taken, or not loaded.
  std::string output;
  long long output_size = -1;
};

// How much of each output the record carries for the page.
constexpr std::size_t output_shown_bytes = 4096;

struct CompileRecord {
  bool attempted = false;  // false: the contestant was handed in as a program
  bool ok = true;
  std::string language;    // c, cpp, py, pas
  std::string command;     // the command as run
  std::string output;      // the compiler's first lines
};

// One contestant on one problem.
struct ProblemResult {
  std::string problem;
  bool submitted = true;  // false: no source for this problem, 0 points
  CompileRecord compile;
  std::vector<TestRecord> tests;
  std::string report;     // the score report, as the kit's report printed it
  int total = 0;
  bool failed = false;    // the kit could not do its own part here
  std::vector<std::string> failures;  // what failed, each "test N: why" or why
};

struct ContestantRecord {
  std::string name;
  std::vector<ProblemResult> problems;
  int total = 0;
};

struct LimitsRecord {
  double cpu_s = 0, wall_s = 0;
  long memory_mib = 0, output_mib = 0;
  int processes = 0;
};

// The limits as the record shows them, the wall time worked out where it was left to its
// default.
LimitsRecord limits_record(const Limits& l);

struct ProblemInfo {
  std::string name;
  int tests = 0;
  LimitsRecord limits;
};


// A contestant as the round's contestants file names them: by folder, with a full name and a
// school (or room), either of which may be empty.
struct Person {
  std::string folder, name, school;
};

struct Results {
  std::string command;      // grade or contest
  std::string title;        // the round's title as the organiser gave it; empty: none
  std::string kit_version;
  std::string started;      // UTC, 2026-12-22T17:05:03Z
  std::vector<Protection> sandbox;
  bool validated = true;    // false: the tests were not checked before the runs (--no-validate)
  std::vector<ProblemInfo> problems;
  std::vector<ContestantRecord> contestants;
  std::vector<Person> people;  // from the contestants file; empty: none was given
};

// The person of the contestant `folder`, or none.
const Person* person_of(const Results& r, const std::string& folder);

// A place on the scoreboard: contestants by total, highest first; equal totals share a rank
// (1, 2, 2, 4), and keep the order in which they were given.
struct Standing {
  int rank = 0;
  const ContestantRecord* contestant = nullptr;
};
std::vector<Standing> scoreboard(const Results& r);

// The record's strings are made printable by the platform's rule, the one the graders' "why"
// lines follow, so that a contestant's byte reads the same wherever the kit shows it.
using kitio::printable;
using kitio::printable_lines;

// The verdict as the record's one word: correct, incorrect, missing, error (the grader
// stopped), and for the rest their names with hyphens.
const char* verdict_word(grader::Verdict v);

// One line for each failure of the kit's own part, "CONTESTANT PROBLEM test N: why" (or
// "CONTESTANT PROBLEM: why"), printable, in the record's order.
std::vector<std::string> failure_lines(const Results& r);

// The record as one JSON document: every string in it is printable ASCII, but for the
// contestants' names, title, full names and schools, shown as shown_name() has them, and the
// reports that quote a name.
std::string to_json(const Results& r);

// The kit's version, as every output names it.
extern const char* const kit_version;

// The time now in UTC, as Results::started has it.
std::string utc_now();

}  // namespace kit

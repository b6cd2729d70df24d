// The frame that every grader shares: the command line, the three files opened in their
// order, the missing-output case, the verdict and score lines, and the error stop. A grader
// adds only its file names, its message and its compare_answers. The kit grades with the
// same steps in its own process, so that its verdicts and the lines it shows are the
// grader's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kitio.h"

namespace grader {

// The score file every run appends its line to.
extern const char* const score_file;

// The steps of a run that can stop it, each with its own location in the error line.
enum class Step { reference_open, score_open, compare, console, score_write, score_close };

// "XXXX:XXXX", the location printed for a step.
const char* location(Step step);

// Thrown by the reading helpers below and by the steps of a test; run() makes it the error
// stop, so that compare_answers and the steps can be driven without ending the process.
struct Stop {
  int error;
  Step step;
  bool reference = false;  // the reference answer's fault: a broken test, not the contestant's
};

// "Runtime error NNN at XXXX:XXXX." with its line end: what an error stop prints.
std::string error_line(const Stop& s);

// The reading operations as compare_answers uses them: a bad token stops the run with error
// 106, a failed read with the host's error.
int32_t number(kitio::Scanner& in);
void next_line(kitio::Scanner& in);
bool at_end(kitio::Scanner& in);
// Skips bytes 0x00..0x20 but 0x1A, as read_number does before a token; true when the text
// ends there. Blanks and empty lines after the last line of an answer are no further line.
bool only_blanks_left(kitio::Scanner& in);
// The next token as read_number finds it (empty at the end of the text), not judged as a
// number: for answers that are not integers. A failed read stops the run.
const std::string& token(kitio::Scanner& in);

// The token that stopped a comparison, when it is one that is not a number, stands last in
// the scanner that read it.
bool stopped_at(const kitio::Scanner& s);
// "not a number in the FILE: "TOKEN" at line L, byte B", of the token that stopped `bad`.
std::string not_a_number(const kitio::Scanner& bad, const char* file);

// Decides whether the contestant's output is correct; both files stand at their first byte.
// For an incorrect answer `why`, when given, says where the output first departs.
using Compare = bool (*)(kitio::Scanner& reference, kitio::Scanner& output, std::string* why);

struct Grader {
  const char* reference;        // the reference answer, "PRODPOW.OK"
  const char* output;           // the contestant's output, "PRODPOW.OUT"
  const char* missing_message;  // printed when the output file cannot be opened
  Compare compare_answers;
};

// Every way a test can end for a contestant, and the kit's own failures. The graders give
// the first three; the rest belong to the runs and the kit around them.
enum class Verdict {
  correct,
  incorrect,
  missing,
  runtime_error,
  time_limit,
  memory_limit,
  output_limit,
  compile_error,
  judge_error,
  kit_failure,
  interrupted,
};

struct Judged {
  Verdict verdict = Verdict::judge_error;
  int points = 0;
  std::string why;  // where an incorrect answer first departs, when asked for
  bool reference_fault = false;  // a stop on the reference answer: the test is broken
};

// The test number of a command line: only the first character of the first argument counts.
int test_number(const std::vector<std::string>& args);

// A test's files, open in the order the graders open them: the reference answer, then the
// score file. Closed when it goes.
class Files {
 public:
  // Opens both in the working folder; throws Stop when one cannot be opened.
  explicit Files(const Grader& g);

  // Opens the output and compares it with the reference; throws Stop when the comparison
  // stops. `why` as for Compare; a stop on a token that is not a number says which file.
  Judged judge(int test, std::string* why);
  // Appends the score line of `points` for `test` and closes the score file, synced to the
  // disk when `durable`; throws Stop.
  void append_score(int points, int test, bool durable = true);

 private:
  const Grader& g_;
  kitio::Fd reference_, score_;
  bool needs_line_end_ = false;
};

// What a correct answer to test `test` (0 to 9) is worth; 0 for any other number.
int points_of(int test);

// The console line of a verdict, without its line end.
std::string verdict_line(const Grader& g, int test, const Judged& j);

// One test graded in the working folder, as a grader run grades it, but in the caller's
// process: `console` gets what the run prints, and the result is its exit code. With
// `explain`, an incorrect answer or a stop on a bad token says why. The score file is not
// synced to the disk: the caller's folder is a scratch one, read back at once.
int grade(const Grader& g, int test, bool explain, Judged& judged, std::string& console);

// One whole run; returns the exit code (an error stop exits from inside).
int run(const Grader& g, int argc, char** argv);

}  // namespace grader

// The frame that both graders share: the command line, the three files opened in their
// order, the missing-output case, the verdict and score lines, and the error stop. A grader
// adds only its file names, its message and its compare_answers.
#pragma once

#include <cstdint>
#include <string>

#include "kitio.h"

namespace grader {

// The steps of a run that can stop it, each with its own location in the error line.
enum class Step { reference_open, score_open, compare, console, score_write, score_close };

// "XXXX:XXXX", the location printed for a step.
const char* location(Step step);

// Thrown by the reading helpers below and caught by run(), which makes it the error stop;
// compare_answers can so be driven on its own, without ending the process.
struct Stop {
  int error;
  Step step;
};

// The reading operations as compare_answers uses them: a bad token stops the run with error
// 106, a failed read with the host's error.
int32_t number(kitio::Scanner& in);
void next_line(kitio::Scanner& in);
bool at_end(kitio::Scanner& in);
// The next token as read_number finds it (empty at the end of the text), not judged as a
// number: for answers that are not integers. A failed read stops the run.
const std::string& token(kitio::Scanner& in);

// Decides whether the contestant's output is correct; both files stand at their first byte.
using Compare = bool (*)(kitio::Scanner& reference, kitio::Scanner& output);

struct Grader {
  const char* reference;        // the reference answer, "PRODPOW.OK"
  const char* output;           // the contestant's output, "PRODPOW.OUT"
  const char* missing_message;  // printed when the output file cannot be opened
  Compare compare_answers;
};

// One whole run; returns the exit code (an error stop exits from inside).
int run(const Grader& g, int argc, char** argv);

}  // namespace grader

// kit check: the kit's answer comparison for one problem, called the way a judge system calls
// its checker. The files are read as the kit's graders read them, and the reason given for a
// wrong answer is the one kit grade prints. This file and check.cc use only the C++ standard
// library, POSIX, the platform layer, the kit's descriptor owner and the graders' comparisons,
// so that a problem package can carry them as the source of its output validator.
#pragma once

#include <string>
#include <vector>

#include "frame.h"

namespace kit {

// The graders' comparison for a problem: reference first, then the output.
using Comparison = grader::Compare;

// A problem's checking: its comparison, and whether text after a correct answer makes it
// wrong where the judge's rules say so. The classic graders never read past the answer; a
// judge's default checker rejects what follows it.
struct Checker {
  Comparison compare = nullptr;
  bool whole_answer = false;
  bool decimal = false;  // the answer's numbers are decimals ("2.500"), not whole numbers
};

enum class Verdict { accepted, wrong, judge_error };

struct Judgement {
  Verdict verdict = Verdict::judge_error;
  std::string message;  // one line: "correct", why the answer is wrong, or what failed
  // A wrong answer that cannot be read as the answer's layout: missing, empty, ending before
  // the reference does, a token that is not a number, or text after the answer.
  bool malformed = false;
};

// Judges the output read from `output_fd` against the judge's answer in `answer_path`. A
// judge answer that cannot be read, that holds no number, or whose readable part holds a
// token that is not a number, is a judge error, never a wrong answer; with `whole_answer`,
// so is an answer with text after it. An output that cannot be opened (`output_fd` < 0,
// with `output_errno`), that holds no number, or that holds a token that is not a number
// where the comparison reads it, is wrong: as the graders judge it. With `whole_answer`, so
// is an output with text after its answer. The output is read once, from where it stands,
// into memory; the descriptor is not closed.
Judgement judge(Checker checker, const std::string& answer_path, int output_fd, int output_errno);

enum class Protocol { icpc, cms, testlib };

// The protocol named `name` (icpc, cms, testlib); false when it is none of them.
bool find_protocol(const std::string& name, Protocol& p);

// The exit status each protocol gives a failure of the checker itself.
int judge_error_status(Protocol p);

// One call of the checker under protocol `p`; `args` are its arguments after the program's
// name (and, for kit check, after the problem and the protocol). Returns the exit status;
// the verdict and its message go where the protocol wants them.
//   icpc:    INPUT JUDGE_ANSWER FEEDBACK_DIR [FLAGS...], the output on standard input
//   cms:     INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT
//   testlib: INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]
// Text after the answer counts under icpc and testlib, as their default checkers have it;
// under cms the graders' own rule stands, as the olympiad judged it.
int run_check(Protocol p, Checker checker, const std::string& program, const std::vector<std::string>& args);

}  // namespace kit

// An interactive test: the problem's validator and the submission, each in a sandbox run of its
// own, the validator's standard output the submission's standard input and the other way round.
//
// The two runs go on at once: the submission's in this process, the validator's in a child
// process forked for the test, whose run slot state starts empty (base/slot.h), so that the two
// share no control group, view or network namespace. Give the validator a uid that no
// submission runs under, so that a submission can reach none of its files or processes.
//
// How the test ends:
// - the validator's verdict is its exit: 42 accepted, 43 wrong answer; any other exit, a
//   signal, or a limit of its own (CPU, memory) is a judge error;
// - a validator that exits 43 before the submission has ended makes the test WA whatever the
//   submission does, and the submission is stopped at once; one that exits 42 first leaves the
//   verdict to the submission's end;
// - both runs stop at a wall-time cap (by default twice the time limit, rounded up to whole
//   seconds, at least 1): an unfinished submission is TLE; a validator unfinished there while
//   the submission has ended is a judge error;
// - the submission's time is its CPU time; over its CPU limit (the time limit) it is TLE; an
//   exit other than 0 or a signal is RTE (MLE for its memory limit); else the validator's 42 or
//   43 is the verdict.
// When the submission ends first, its standard output closes (the validator reads its end),
// and what the validator writes after that is read and dropped, so that it never blocks or
// dies of a closed pipe while it decides.
#pragma once

#include <string>

#include "judge/group_score.h"
#include "sandbox/sandbox.h"
#include "sandbox/types.h"

namespace kit::icpc {

struct InteractiveRequest {
  // The submission's run: argv, box, binds, limits (cpu_s is the time limit), uid and gid,
  // isolate, and cancel_fd (the kit's interrupt, which stops both runs). Its standard input and
  // output are the pipes; its standard error as given.
  sandbox::Request submission;
  // The validator's run: argv as the validator protocol has it (PROG INPUT ANSWER FEEDBACK_DIR/
  // [flags], paths in its own view), its own box, binds, limits (its CPU and memory) and uid.
  // Its standard input and output are the pipes; cancel_fd, when -1, is the submission's.
  sandbox::Request validator;
  double wall_cap_s = 0;  // the wall-time cap of both runs; 0: the default above
};

struct InteractiveResult {
  Verdict verdict = Verdict::JE;
  bool cancelled = false;        // the kit was interrupted: no verdict
  bool validator_first = false;  // the validator's run ended before the submission's
  // Each run as the sandbox tells it. An Ended::sandbox_error in either is the kit's failure,
  // not the judges': the verdict is JE, and the caller may want to treat it as its own.
  RunResult submission, validator;
  std::string why;  // for JE: how the validator or a run ended
};

// One interactive test, blocking until both runs have ended and the validator's child process
// has been reaped. The validator's feedback files are left in its box for the caller to read.
InteractiveResult run_interactive(const InteractiveRequest& request);

// The verdict of two ended runs by the rules above: `time_limit` is the submission's CPU
// limit. Sets `r.verdict` and `r.why` from `r.submission`, `r.validator` and
// `r.validator_first`.
void judge_interaction(InteractiveResult& r, double time_limit, double wall_cap_s);

}  // namespace kit::icpc

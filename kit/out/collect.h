// The results record of a grading, made from the kit's own outcomes, and an outcome as bytes
// for the worker process that graded it to hand to the one that writes the results.
#pragma once

#include <string>
#include <vector>

#include "grade.h"
#include "results.h"

namespace kit {

// One contestant's outcome on problem `p`, as the record holds it. Strings are kept as the
// kit got them; the record's renderers make them printable.
ProblemResult problem_result(const Outcome& o, const Problem& p);

// The protections that the runs of `outcomes` had, as the runner reports them.
std::vector<Protection> protections_of(const std::vector<Outcome>& outcomes, const Options& o);

// The record of one `kit grade`: the problem of `o` with its limits, and the contestants in
// the order given.
Results results_of(const std::vector<Outcome>& outcomes, const Options& o, const std::string& started);

// The outcome as bytes and back, every byte of every string kept. unpack is false for bytes
// that pack did not make (a worker that died half way through writing them).
std::string pack(const Outcome& o);
bool unpack(const std::string& bytes, Outcome& o);

}  // namespace kit

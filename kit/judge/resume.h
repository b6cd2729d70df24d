// A grading hooked up to the results store: the tests it graded before are taken from it,
// each test graded now is kept in it at once, and the runs an organiser asks for are graded
// again whatever the store holds.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "judge/grade.h"
#include "store/store.h"

namespace kit {

// What to grade again: CONTESTANT[/PROBLEM[/TEST]], each part empty or * for any.
struct Regrade {
  std::string contestant, problem;  // empty: any
  int test = -1;                    // -1: any
};

// `text` as a Regrade; false, with `error`, when it is not one.
bool parse_regrade(const std::string& text, Regrade& r, std::string& error);

// Whether one of `r` asks for the test `test` of contestant on problem (-1: for any test).
bool regrades(const std::vector<Regrade>& r, const std::string& contestant, const std::string& problem, int test);

// The sitting of `id` started in the store (with how it was compiled), the tests graded
// before into o.kept (but those in `again`), and each test graded from now on kept at once.
// False, with `error`, when the store cannot be written.
bool resume_from(store::Store& db, const store::RunIdentity& id, const std::set<int>& again, Options& o,
                 std::string& error, const CompileRecord& compile = {}, const std::string& program = "");

// Whether every test of `id` was graded before (none of them in `again`): then nothing needs
// to run, nor to be compiled.
bool all_kept(store::Store& db, const store::RunIdentity& id, const std::set<int>& again);

}  // namespace kit

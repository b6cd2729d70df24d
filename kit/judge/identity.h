// What the verdicts of a contestant's problem depend on, hashed for the results store: the
// source, the tests, the limits, and the options that change how it is compiled and run.
#pragma once

#include <string>
#include <vector>

#include "judge/grade.h"
#include "store/store.h"

namespace kit {

struct Contest;

// The hashes of every test's input and reference answer.
std::vector<store::TestHashes> test_hashes(const std::vector<Test>& tests, const Problem& p);

// Every test's input and reference answer as the store keeps them for appeals, by the hashes
// test_hashes() gives (an input of several files by its first).
std::vector<store::TestFile> test_files(const std::vector<Test>& tests, const Problem& p);

// The identity of every contestant's problem of the round, into c.identities; c.kit_bin must
// be known.
void identify_contest(Contest& c);

// What the round expects, contestant by contestant and problem by problem, by key.
std::vector<store::Entry> contest_entries(const Contest& c);

// The identity of a program graded by kit grade under `o`, its arguments with it.
store::RunIdentity identify_program(const Contestant& c, const Options& o,
                                    const std::vector<store::TestHashes>& tests);

// The sha256 of the compiled program that `work`'s program folder holds.
std::string program_hash(const std::string& work);

}  // namespace kit

// kit grade over one contestant program or a folder of them: each graded in a worker process
// of its own, `jobs` at a time, each run slot with a user of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "judge/grade.h"
#include "record/results.h"
#include "store/store.h"

namespace kit {

struct Batch {
  std::vector<Contestant> contestants;
  Options options;        // the problem, tests, limits and identity they all share
  int jobs = 1;
  long uid_base = 60000;  // run slot K runs as uid and gid uid_base + K
  std::string work;       // a private scratch folder: each contestant's folder goes in it
  // The results store, which each worker writes when its contestant is graded and in which it
  // first looks for the same contestant graded before; empty: none.
  std::string store;
  std::vector<store::RunIdentity> identities;  // one for each contestant
};

// Grades every contestant; each worker leaves its result in its folder of `b.work`, and in
// the store. Returns when every worker has ended. `show`, when given, gets what is printed for
// each contestant (as gather_batch has it) as soon as it and every one before it are done;
// after an interrupt, at the end, the finished ones that waited behind one cut short.
void grade_batch(const Batch& b, const std::function<void(const std::string&)>& show = {});

// What the workers left: each contestant's record into `results`, and what was printed for
// it into `text` (under its name when there are several). False when the kit could not do
// its own part for one of them.
bool gather_batch(const Batch& b, Results& results, std::vector<std::string>& text);

}  // namespace kit

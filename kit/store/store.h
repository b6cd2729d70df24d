// The results store: one SQLite database that a round writes as it goes, one transaction for
// each contestant's problem as soon as it is graded, so that a kit that is killed loses only
// what it was grading. Everything the results record holds is kept, so that the JSON, the
// page and the CSV can be rendered from the store alone, at any time, also while a round runs.
//
// A graded problem is found again by its key, the hash of everything its verdicts depend on
// (who, which problem, the source's hash, how it is compiled and run, the limits, each test's
// input and reference answer, the kit's version): a round run again takes what it finds and
// grades only the rest.
#pragma once

#include <string>
#include <vector>

#include "record/results.h"
#include "store/sql.h"

namespace kit::store {

struct TestHashes {
  int test = 0;
  std::string input, answer;  // sha256_input and sha256_file of the test
};

// What the verdicts of one contestant on one problem depend on.
struct RunIdentity {
  std::string contestant, problem;
  std::string source;   // sha256 of the source (kit grade: of the graded program)
  std::string how;      // language, compile and run commands, the options that change a verdict
  LimitsRecord limits;
  std::string kit_version;  // with the builds of the kit's own programs that judge the runs
  std::vector<TestHashes> tests;
};

// The key of the identity: the sha256 of all of it.
std::string key_of(const RunIdentity& id);

// One contestant's graded problem, as kept.
struct Sitting {
  RunIdentity id;
  std::string program;  // sha256 of the compiled program (empty when none was made)
  ProblemResult result;
  std::string text;     // what the kit printed for it
};

// A place in the round: the contestant's problem that the round expects, by key.
struct Entry {
  std::string contestant, problem, key;
};

class Store {
 public:
  // Opens the store at `path`: made with its tables when `write` and it is not there yet.
  bool open(const std::string& path, bool write, std::string& error);
  // The round about to be graded: its header (command, start, sandbox, problems) and what it
  // expects. The same round again keeps the start it first had.
  bool begin_round(const Results& header, const std::vector<Entry>& entries, std::string& error);
  // Keeps one sitting, with its runs, in one transaction; the one of the same key it replaces.
  bool save(const Sitting& s, std::string& error);
  // The sitting of `key` that the kit graded in full (none that the kit failed on).
  bool find(const std::string& key, Sitting& s);
  // The round as kept: its header, and each contestant with the problems graded so far, in
  // the round's order. `texts` gets what was printed for each contestant, when asked.
  bool load(Results& r, std::vector<std::string>* texts, std::string& error);
  // How many of the round's expected sittings are kept.
  int finished(int* expected);

 private:
  bool load_header(Results& r, std::string& error);
  bool load_sitting(const std::string& key, Sitting& s);
  Db db_;
};

}  // namespace kit::store

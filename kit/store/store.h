// The results store: one SQLite database that a round writes as it goes, one transaction for
// each test's run as soon as it is graded and one for each contestant's problem when its
// report is made, so that a kit that is killed loses only the runs it was making. Everything the results record holds is kept, so that the JSON, the
// page and the CSV can be rendered from the store alone, at any time, also while a round runs.
//
// A graded problem is found again by its key, the hash of everything its verdicts depend on
// (who, which problem, the source's hash, how it is compiled and run, the limits, each test's
// input and reference answer, the kit's version): a round run again takes what it finds and
// grades only the rest. A run is found the same way by its own key (the same less the other
// tests), so that a problem cut short, or one test whose answer was mended, is graded again
// on its missing or changed tests alone. A run graded again leaves the one it replaces in
// the history table.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "record/results.h"
#include "store/sql.h"

namespace kit::store {

struct TestHashes {
  int test = 0;
  std::string input, answer;  // sha256_input and sha256_file of the test
  std::string name = {};      // a package's test, known by its name rather than its number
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
// The key of one test's run: the identity with that test alone.
std::string run_key_of(const RunIdentity& id, const TestHashes& test);

// How much of a run's output the store keeps for appeals: its first 64 KiB, beside its whole
// size and hash. A round of 300 contestants, 3 problems and 10 tests stays under 600 MiB even
// when every output is that long; the answers of these problems are a few lines.
constexpr std::size_t output_kept_bytes = 64 * 1024;
// The same bound for each test's input and reference answer, kept once for each hash.
constexpr std::size_t test_file_kept_bytes = 64 * 1024;
// How much of a round's runs a power cut may cost: a commit is flushed to the disk when its
// connection's last flush is this old, and the round's end flushes the rest.
constexpr std::chrono::milliseconds flush_every{1000};

// One test's run as kept: its record, and what a round that takes it again needs to give
// the same report and text as when it was graded.
struct Run {
  TestRecord record;
  std::string text;     // what the kit printed for this test
  std::string score;    // the line the grader added to the score file, as it wrote it
  std::string output;   // the first output_kept_bytes of the program's output
  long long output_size = -1;  // its whole size; -1 when no output was taken
  std::string output_sha256;
};

// A test's input or reference answer, for appeals: its name, size and first bytes.
struct TestFile {
  std::string sha256, name;
  long long size = 0;
  std::string head;
};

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
  // The same, to write a round's set-up, or a worker's runs: its close leaves the log as it is,
  // for the round's last connection (the one that reads the round back) to fold into the
  // database once.
  bool open_for_set_up(const std::string& path, std::string& error);
  bool open_for_runs(const std::string& path, std::string& error);
  // The round about to be graded: its header (command, start, sandbox, problems) and what it
  // expects. The same round again keeps the start it first had.
  bool begin_round(const Results& header, const std::vector<Entry>& entries, std::string& error);
  // Test files by their hash, each once, for appeals.
  bool keep_test_files(const std::vector<TestFile>& files, std::string& error);
  // A sitting about to be graded: its row, unfinished until save(), for its runs to hang on,
  // with how its source was compiled and the program's hash.
  bool start(const RunIdentity& id, const CompileRecord& compile, const std::string& program, std::string& error);
  // How the source of `id` was compiled when it was last compiled for the same problem, with
  // the same commands and kit (whatever the tests), and the program's hash; false when never.
  bool compiled(const RunIdentity& id, CompileRecord& compile, std::string& program);
  // One graded run of the started sitting of `id`, at once (flushed to the disk when the last
  // flush is flush_every old); the run of the same test it replaces goes to the history table.
  bool save_run(const RunIdentity& id, const Run& r, std::string& error);
  // The run of `test` graded before for the same identity (by run key), none the kit failed
  // on; when it was kept for another sitting, copied to the started sitting of `id`.
  bool take_run(const RunIdentity& id, const TestHashes& test, Run& r);
  // Finishes the sitting: its record, text and failures in one transaction (flushed as a
  // run's is); a run of its key that the record no longer has goes to the history table.
  bool save(const Sitting& s, std::string& error);
  // The sitting of `key` that the kit graded in full (none that the kit failed on).
  bool find(const std::string& key, Sitting& s);
  // The run of `test` of the round's sitting of contestant and problem, for an appeal; with
  // the test files of its input and reference answer when the store has them.
  bool find_run(const std::string& contestant, const std::string& problem, int test, Run& r, TestFile& input,
                TestFile& answer, std::string& error);
  // The round as kept: its header, and each contestant with the problems graded so far, in
  // the round's order. `texts` gets what was printed for each contestant, when asked.
  bool load(Results& r, std::vector<std::string>* texts, std::string& error);
  // The round's contestants, graded or not, in its order.
  std::vector<std::string> contestants();
  // How many of the round's expected sittings are kept.
  int finished(int* expected);

 private:
  bool open_with(const std::string& path, bool write, const char* pragmas, std::string& error);
  bool load_header(Results& r, std::string& error);
  bool load_sitting(const std::string& key, Sitting& s);
  Db db_;
  std::chrono::steady_clock::time_point flushed_ = std::chrono::steady_clock::now();
};

}  // namespace kit::store

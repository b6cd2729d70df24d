// What the end-to-end tests of the kit share: prodpow test folders, kit grade runs and kit
// contest rounds with their JSON record read back, copies of the stand-in contestant, and the
// check that the sandbox can be tested here at all.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "blackbox.h"

namespace fixture {

using nlohmann::json;

// The programs under test: the kit and the stand-in contestant, whose first argument (or, for a
// copy, its file name) picks what it does. Read them in tests, not in other files' statics,
// whose order of construction is not this file's.
extern const std::string bin;
extern const std::string kit;
extern const std::string behave;

// Writes prodpow test folders 0, 1, ... into `dir`, one for each input, every one answered
// "2 to the first" (1\r\n2 1\r\n).
void write_prodpow_tests(const std::string& dir, const std::vector<std::string>& inputs);

// `count` valid inputs that alternate m = 2 over 4, and m = 2 over 2 and 2: both are 2 to
// the first.
std::vector<std::string> two_to_the_first(int count);

// A fresh folder of prodpow tests.
// A C source that answers prodpow's fixture tests (2 to the first) right.
extern const char* const c_answer;

// A contestant that is a shell script, in a folder of its own.
struct Script {
  explicit Script(const std::string& body);
  blackbox::TempDir dir;
  std::string path;
};

struct ProdpowTests {
  explicit ProdpowTests(int count = 2) : ProdpowTests(two_to_the_first(count)) {}
  explicit ProdpowTests(const std::vector<std::string>& inputs) { write_prodpow_tests(dir.path, inputs); }
  // Readable by everyone, as a careless organiser leaves them: an attack then meets only the sandbox.
  void open_to_everyone() const;
  blackbox::TempDir dir;
};

// A file for the kit's JSON record, alone in a fresh folder with `mode` (0777 when the kit
// runs as another user).
struct RecordFile {
  explicit RecordFile(mode_t mode = 0700);
  // The record; an empty object when the kit wrote none or it is not JSON.
  json read() const;
  blackbox::TempDir dir;
  std::string path;
};

// One kit grade run and the record it wrote.
struct Graded {
  blackbox::Ran ran;
  std::string raw;  // the record's bytes
  json doc;         // the record, parsed; an empty object when there is none
  double seconds = 0;
  // The first contestant's first problem, and its test `k`; an empty object when absent.
  const json& problem() const;
  const json& test(int k) const;
  std::string verdict(int k) const { return test(k).value("verdict", "(none)"); }
  std::string status(int k) const { return test(k).value("status", "(none)"); }
};

// The command, both outputs and the record.
std::ostream& operator<<(std::ostream& os, const Graded& g);

// kit grade of prodpow on `tests` for a contestant named ana, the record kept:
//   PREFIX... kit grade --problem prodpow --tests TESTS --name ana --json FILE EXTRA... -- PROGRAM...
Graded grade(const ProdpowTests& tests, const std::vector<std::string>& program,
             const std::vector<std::string>& extra = {}, const std::vector<std::string>& prefix = {});

// A round of kit contest with two problems: prodpow with `prodpow_tests` tests ("2 1\n4\n" and
// "2 2\n2 2\n" by turns, all answered 2 to the first) and meetgrid with one ("R.J", answered
// "2 1 2"); the contestants' sources are added one by one.
struct Round {
  explicit Round(int prodpow_tests = 2);
  void source(const std::string& who, const std::string& file, const std::string& text) const;
  // kit contest on the round with `extra` options, its record kept in `record` when asked.
  blackbox::Ran run(const std::vector<std::string>& extra = {}, json* record = nullptr) const;
  blackbox::TempDir problems, contestants;
  RecordFile out;
};

// The record's entry for `who` on `problem`, or nullptr.
const json* problem_of(const json& record, const std::string& who, const std::string& problem);

// Copies of the stand-in contestant in `dir`, one for each name, executable.
void copy_behave(const std::string& dir, const std::vector<std::string>& names);

// Why the sandbox cannot be tested here, or empty when it can.
std::string sandbox_unavailable();

// True where the host makes every namespace of a run itself (util-linux's unshare, as root)
// and kit doctor still finds the namespaces or the view missing: that is the kit's fault,
// never the machine's.
bool sandbox_broken_by_kit();

}  // namespace fixture

// Skips the test where the sandbox is not there; on CI, where it must be, and where the host
// could give it, fails it instead.
#define NEED_SANDBOX()                                                                        \
  do {                                                                                        \
    std::string why_ = fixture::sandbox_unavailable();                                        \
    if (!why_.empty()) {                                                                      \
      if (std::getenv("CI")) FAIL() << "on CI the sandbox must be there: " << why_;           \
      if (fixture::sandbox_broken_by_kit()) FAIL() << "the host can isolate a run: " << why_; \
      GTEST_SKIP() << why_;                                                                   \
    }                                                                                         \
  } while (0)

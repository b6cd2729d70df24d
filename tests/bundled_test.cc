// The bundled examples stay true: every test folder is what its manifest says, and the
// bundled contest prints the reports and the scoreboard it is documented to print.
#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"

namespace {

// kit verify regenerates each input from its manifest entry, checks both hashes, validates
// the input and solves it again: the stored answers are the solvers' own.
TEST(Bundled, TestFoldersAreWhatTheirManifestsSay) {
  for (const char* problem : {"prodpow", "meetgrid", "agrum"}) {
    std::string dir = std::string(KIT_SOURCE_DIR) + "/examples/" + problem + "/tests";
    blackbox::Ran ran = blackbox::run_command({std::string(KIT_BIN_DIR) + "/kit", "verify", dir});
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, dir + ": 10 tests, exactly as the manifest says\n");
  }
}

// The bundled contest's output without the lines that hold each run's times: everything else
// is the same on every machine.
std::string without_times(const std::string& out) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(at, end - at);
    if (line.rfind("test ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

TEST(Bundled, ContestPrintsTheExpectedReportsAndScoreboard) {
  // A fresh results store: the round is graded, not taken from an earlier one.
  blackbox::TempDir store;
  blackbox::Ran ran = blackbox::run_command(
      {"sh", "scripts/grade-bundled", KIT_BUILD_DIR, "--store", store.path + "/r.db"}, KIT_SOURCE_DIR);
  EXPECT_EQ(ran.code, 0) << ran.err;
  std::string kept = without_times(ran.out);
  std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected");
  EXPECT_EQ(kept, want) << blackbox::visible(kept);
}

// The bundled main job four times at once on one machine: each run of the kit takes run
// slots of its own, and each prints what one alone prints.
TEST(Bundled, FourContestsAtOnceEachScoreAsOneAlone) {
  blackbox::TempDir logs;
  std::vector<pid_t> pids;
  for (int k = 0; k < 4; ++k) {
    const std::string log = logs.path + "/" + std::to_string(k);
    // Each its own results store: a store is one round's, locked against a second kit.
    pids.push_back(blackbox::start_command({"sh", "scripts/grade-bundled", KIT_BUILD_DIR, "--store", log + ".db"},
                                           KIT_SOURCE_DIR, log + ".out", log + ".err"));
  }
  std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected");
  for (int k = 0; k < 4; ++k) {
    const std::string log = logs.path + "/" + std::to_string(k);
    EXPECT_EQ(blackbox::wait_command(pids[k]), 0) << "run " << k << ":\n" << blackbox::read_file(log + ".err");
    std::string kept = without_times(blackbox::read_file(log + ".out"));
    EXPECT_EQ(kept, want) << "run " << k << ":\n" << blackbox::visible(kept);
  }
}

}  // namespace

// The bundled examples stay true: every test folder is what its manifest says, and the
// bundled contest prints the reports and the scoreboard it is documented to print.
#include <gtest/gtest.h>

#include <string>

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

TEST(Bundled, ContestPrintsTheExpectedReportsAndScoreboard) {
  blackbox::Ran ran = blackbox::run_command({"sh", "scripts/grade-bundled", KIT_BUILD_DIR}, KIT_SOURCE_DIR);
  EXPECT_EQ(ran.code, 0) << ran.err;
  const std::string& out = ran.out;
  // Everything but the lines with each run's times is the same on every machine.
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(at, end - at);
    if (line.rfind("test ", 0) != 0) kept += line;
    at = end;
  }
  std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected");
  EXPECT_EQ(kept, want) << blackbox::visible(kept);
}

}  // namespace

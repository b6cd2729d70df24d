// The bundled examples stay true: every stored reference answer is what the solver answers,
// and the bundled contest prints the reports and the scoreboard it is documented to print.
#include <gtest/gtest.h>

#include <string>

#include "blackbox.h"

namespace {

TEST(Bundled, ReferenceAnswersAreTheSolversAnswers) {
  for (int t = 0; t <= 9; ++t) {
    std::string dir = std::string(KIT_SOURCE_DIR) + "/examples/prodpow/tests/" + std::to_string(t);
    bool ok = false;
    std::string in = blackbox::read_file(dir + "/prodpow.in", &ok);
    ASSERT_TRUE(ok) << dir;
    blackbox::TempDir work;
    blackbox::write_file(work.path + "/prodpow.in", in);
    ASSERT_EQ(blackbox::run_command({std::string(KIT_BIN_DIR) + "/prodpow"}, work.path).code, 0);
    EXPECT_EQ(blackbox::read_file(work.path + "/prodpow.out"), blackbox::read_file(dir + "/PRODPOW.OK"))
        << "test " << t;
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

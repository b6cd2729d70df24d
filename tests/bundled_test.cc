// The bundled examples stay true: every stored reference answer is what the solver answers,
// and the grading run prints the report it is documented to print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "blackbox.h"

namespace {

std::string run_in(const std::string& dir, const std::string& command, int* status) {
  std::string full = "cd '" + dir + "' && " + command;
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  *status = p ? pclose(p) : -1;
  return out;
}

TEST(Bundled, ReferenceAnswersAreTheSolversAnswers) {
  for (int t = 0; t <= 9; ++t) {
    std::string dir = std::string(KIT_SOURCE_DIR) + "/examples/prodpow/tests/" + std::to_string(t);
    bool ok = false;
    std::string in = blackbox::read_file(dir + "/prodpow.in", &ok);
    ASSERT_TRUE(ok) << dir;
    blackbox::TempDir work;
    blackbox::write_file(work.path + "/prodpow.in", in);
    int status = 0;
    run_in(work.path, std::string("'") + KIT_BIN_DIR + "/prodpow'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(blackbox::read_file(work.path + "/prodpow.out"), blackbox::read_file(dir + "/PRODPOW.OK"))
        << "test " << t;
  }
}

TEST(Bundled, GradingRunPrintsTheExpectedReports) {
  int status = 0;
  std::string out = run_in(KIT_SOURCE_DIR, std::string("sh scripts/grade-demo '") + KIT_BIN_DIR + "'", &status);
  EXPECT_EQ(status, 0);
  std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/prodpow/demo.expected");
  EXPECT_EQ(out, want) << blackbox::visible(out);
}

}  // namespace

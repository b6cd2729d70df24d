// The bundled contest run by an ordinary user: graded right where the machine gives that user
// the sandbox whole, refused with exit 2 and the way to get it where it does not; never a
// round of "compile error" because the compilers were held to one process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The contest's output without the lines that hold each run's times.
std::string without_times(const std::string& out) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    if (out.compare(at, 5, "test ") != 0) kept += out.substr(at, end - at);
    at = end;
  }
  return kept;
}

TEST(Unprivileged, TheBundledContestIsGradedOrRefusedWithTheFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  if (!blackbox::permissions_are_real()) GTEST_SKIP() << "setpriv cannot drop root's powers here";
  blackbox::Ran ran = blackbox::run_command(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--bounding-set=-all", "--",
       "sh", "scripts/grade-bundled", KIT_BUILD_DIR},
      KIT_SOURCE_DIR);
  EXPECT_FALSE(has(ran.out, "compile error")) << ran.out << ran.err;
  if (ran.code == 0) {
    // Every source graded as root grades it.
    EXPECT_EQ(without_times(ran.out),
              blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected"))
        << ran.err;
    return;
  }
  EXPECT_EQ(ran.code, 2) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "");
  // Whichever protection is missing is named, with what to do.
  EXPECT_TRUE(has(ran.err, "kit contest: no ")) << ran.err;
  EXPECT_TRUE(has(ran.err, "run the kit as root")) << ran.err;
  EXPECT_TRUE(has(ran.err, "--no-sandbox")) << ran.err;
}

}  // namespace

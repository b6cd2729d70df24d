// The bundled contest run by an ordinary user: graded right where the machine gives that user
// the sandbox whole, refused with exit 2 and the way to get it where it does not; never a
// round of "compile error" because the compilers were held to one process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "blackbox.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of the contest's output that say what was graded and how each source fared
// ("== contestant: problem (source)", and the scoreboard's rows of `who`): the same on every
// machine, where the verdicts of a program near a CPU limit (cid's Python) may differ.
std::string graded_lines(const std::string& out, const std::vector<std::string>& who) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    bool keep = line.rfind("== ", 0) == 0;
    for (const std::string& w : who) keep = keep || line.find("  " + w + "  ") != std::string::npos;
    if (keep) kept += line;
    at = end;
  }
  return kept;
}

TEST(Unprivileged, TheBundledContestIsGradedOrRefusedWithTheFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  if (!blackbox::permissions_are_real()) GTEST_SKIP() << "setpriv cannot drop root's powers here";
  // The results store goes where that user may write.
  blackbox::TempDir store;
  ASSERT_EQ(chown(store.path.c_str(), 65534, 65534), 0);
  std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "--inh-caps=-all", "--bounding-set=-all", "--", "sh", "scripts/grade-bundled",
                                      KIT_BUILD_DIR, "--store", store.path + "/round.db"};
  // On an emulated processor (the test machine of scripts/vm-test) the heaviest tests of the
  // right sources come near the bundled CPU limit: it gives a longer one here.
  if (const char* time = std::getenv("KIT_TEST_CPU_LIMIT")) command.insert(command.end(), {"--time", time});
  blackbox::Ran ran = blackbox::run_command(command, KIT_SOURCE_DIR);
  EXPECT_FALSE(has(ran.out, "compile error")) << ran.out << ran.err;
  if (ran.code == 0) {
    // Every source compiled and graded as root grades it.
    const std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected");
    EXPECT_EQ(graded_lines(ran.out, {"ana", "bob"}), graded_lines(want, {"ana", "bob"})) << ran.err;
    return;
  }
  EXPECT_EQ(ran.code, 2) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "");
  // Whichever protection is missing is named, with what to do.
  EXPECT_TRUE(has(ran.err, "kit contest: missing: ")) << ran.err;
  EXPECT_TRUE(has(ran.err, "run the kit as root")) << ran.err;
  EXPECT_TRUE(has(ran.err, "--no-sandbox")) << ran.err;
}

}  // namespace

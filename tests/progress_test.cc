// What a test came to, said the way an organiser reads it: the progress line names the
// contestant, the problem and the test and gives the real ending (a time limit, a crash with
// its signal, an exit code), and a program that wrote its answer to standard output instead of
// its output file is told where its answer went.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using fixture::Graded;

using fixture::Script;

TEST(Progress, EachLineNamesTheProblemAndSaysHowTheTestEnded) {
  struct Case {
    const char* body;
    const char* line;  // the progress line on standard error, after "kit: ana prodpow test 0 (1 of 1): "
    const char* why;   // the record's why line, "" for none
  } const cases[] = {
      {"printf '1\\r\\n2 1\\r\\n' >prodpow.out", "correct", ""},
      {"printf '1\\r\\n2 2\\r\\n' >prodpow.out", "wrong answer", ""},
      {"printf '1\\r\\n2 1\\r\\n'", "no output file; it wrote 8 bytes to standard output",
       "the program wrote no PRODPOW.OUT; it wrote 8 bytes to standard output"},
      {"printf 1", "no output file; it wrote 1 byte to standard output",
       "the program wrote no PRODPOW.OUT; it wrote 1 byte to standard output"},
      {"true", "no output file", "the program wrote no PRODPOW.OUT"},
      {"printf '1\\r\\n2 1\\r\\n' >prodpow.out; kill -SEGV $$", "runtime error (signal 11 (SIGSEGV))",
       "the program was ended by signal 11 (SIGSEGV)"},
      {"printf '1\\r\\n2 1\\r\\n' >prodpow.out; exit 3", "runtime error (exit 3)",
       "the program ended with exit code 3, not 0"},
      {"while :; do :; done", "time limit (CPU)", ""},
  };
  fixture::ProdpowTests tests(1);
  for (const Case& c : cases) {
    Script s(c.body);
    Graded g = fixture::grade(tests, {s.path}, {"--name", "ana", "--time", "0.3"});
    EXPECT_EQ(g.ran.code, 0) << g.ran;
    const std::string line = std::string("kit: ana prodpow test 0 (1 of 1): ") + c.line + "\n";
    EXPECT_NE(g.ran.err.find(line), std::string::npos) << c.body << "\n" << g.ran.err;
    if (*c.why) {
      EXPECT_EQ(g.test(0).value("why", ""), c.why) << c.body;
    }
  }
}

// Standard output is counted as it comes and kept nowhere: 40 MiB of it under a memory limit
// of 32 MiB is no memory verdict, and every byte is counted.
TEST(Progress, StandardOutputCostsTheProgramNoMemory) {
  fixture::ProdpowTests tests(1);
  Script s("head -c 41943040 /dev/zero");
  Graded g = fixture::grade(tests, {s.path}, {"--name", "ana", "--memory", "32", "--time", "5", "--wall", "20"});
  EXPECT_EQ(g.ran.code, 0) << g.ran;
  EXPECT_EQ(g.status(0), "exited") << g.ran.err;
  EXPECT_EQ(g.test(0).value("why", ""), "the program wrote no PRODPOW.OUT; it wrote 41943040 bytes to standard output");
}

}  // namespace

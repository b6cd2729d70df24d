// What a test came to, said the way an organiser reads it: the progress line names the
// contestant, the problem and the test and gives the real ending (a time limit, a crash with
// its signal, an exit code), and a program that wrote its answer to standard output instead of
// its output file is told where its answer went.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "blackbox.h"
#include "judge/board.h"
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

namespace terminal {

// What a program run in `dir` writes to a terminal of `rows` x `columns` as its standard
// error, with its standard output going to `out`: every byte, escapes and all.
struct OnTerminal {
  std::string screen;
  int code = -1;
};

OnTerminal run_on_terminal(const std::vector<std::string>& argv, const std::string& dir, const std::string& out,
                           int rows, int columns) {
  OnTerminal t;
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return t;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) t.screen.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  ::close(master);
  t.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

}  // namespace terminal

// On a terminal each worker keeps one line and rewrites it (the cursor saved, moved up to the
// worker's line, the line cleared and written, the cursor put back), so that -j 2 shows two
// lines that change; the plain "kit: ..." lines are for files and pipes.
TEST(Progress, OnATerminalEachWorkerRewritesALineOfItsOwn) {
  fixture::ProdpowTests tests(1);
  blackbox::TempDir contestants, outputs;
  Script right("printf '1\\r\\n2 1\\r\\n' >prodpow.out");
  for (const char* name : {"ana", "bob"}) {
    const std::string to = contestants.path + "/" + name;
    blackbox::write_file(to, blackbox::read_file(right.path));
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
  }
  const terminal::OnTerminal t = terminal::run_on_terminal(
      {fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--contestants", contestants.path,
       "-j", "2"},
      outputs.path, outputs.path + "/out", 24, 100);
  EXPECT_EQ(t.code, 0) << t.screen;
  // Two lines kept first; then each contestant's news on the line of its worker (one or two up).
  EXPECT_EQ(t.screen.rfind("\r\n\r\n", 0), 0u) << t.screen;
  for (const char* name : {"ana", "bob"}) {
    const std::string news = std::string("\x1b[2K[####################] ") + name + " prodpow test 0 (1 of 1): correct\x1b" "8";
    const bool up_one = t.screen.find("\x1b" "7\x1b[1A\r" + news) != std::string::npos;
    const bool up_two = t.screen.find("\x1b" "7\x1b[2A\r" + news) != std::string::npos;
    EXPECT_TRUE(up_one || up_two) << name << "\n" << t.screen;
  }
  EXPECT_EQ(t.screen.find("kit: ana prodpow"), std::string::npos) << t.screen;
  // Standard output, a file here, is what it always is.
  const std::string out = blackbox::read_file(outputs.path + "/out");
  EXPECT_NE(out.find("Programul ana a obtinut 5 PUNCTE\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("== ranking\n"), std::string::npos) << out;
}

// A line never wraps: cut to one character less than the terminal's width, a UTF-8 letter
// counted once and never cut in two, control bytes (an escape among them) left out.
TEST(Progress, ATerminalLineIsCutToTheWidth) {
  struct Case {
    const char* text;
    int columns;
    const char* shown;
  } const cases[] = {
      {"ana prodpow test 0", 80, "ana prodpow test 0"},
      {"abcdef", 4, "abc"},
      {"\xc8\x98tefan", 4, "\xc8\x98te"},
      {"ab\xc8\x98", 3, "ab"},
      {"a\x1b[2Jb\r\n", 80, "a[2Jb"},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::board::fit(c.text, c.columns), c.shown) << c.text;
}

// The graders' frame called in a process's own working folder, as kit grade calls it, must
// print and write what the grader program does: the console bytes, the score file and the
// exit code, for every way a test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "blackbox.h"
#include "compare.h"

namespace {

struct Row {
  const char* name;
  const char* reference;  // nullptr: no PRODPOW.OK
  const char* output;     // nullptr: no PRODPOW.OUT
  const char* scores;     // the score file before, nullptr: none
  const char* test;       // the argument
  grader::Verdict verdict;
  int points;
};

void put(const std::string& path, const char* text) {
  if (text) std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void fill(const std::string& dir, const Row& r) {
  put(dir + "/PRODPOW.OK", r.reference);
  put(dir + "/PRODPOW.OUT", r.output);
  put(dir + "/PUNCTAJ.TXT", r.scores);
}

TEST(Frame, InProcessGradingIsTheProgramsOwn) {
  using V = grader::Verdict;
  const Row rows[] = {
      {"correct", "1\r\n2 2\r\n", "1\r\n2 2\r\n", nullptr, "3", V::correct, 5},
      {"incorrect", "1\r\n2 2\r\n", "1\r\n2 3\r\n", "5 0\r\n", "1", V::incorrect, 0},
      {"missing", "0\r\n", nullptr, nullptr, "2", V::missing, 0},
      {"score line without its end", "0\r\n", "0\r\n", "5 0", "4", V::correct, 5},
      {"score file cut at 0x1a", "0\r\n", "0\r\n", "5 0\r\n\x1a junk", "5", V::correct, 5},
      {"bad token in the output", "1\r\n2 2\r\n", "1\r\nx 2\r\n", nullptr, "6", V::judge_error, 0},
      {"bad token in the reference", "1\r\n2 y\r\n", "1\r\n2 2\r\n", nullptr, "7", V::judge_error, 0},
      {"no reference", nullptr, "0\r\n", nullptr, "8", V::judge_error, 0},
  };
  for (const Row& r : rows) {
    blackbox::TempDir program, here;
    fill(program.path, r);
    fill(here.path, r);
    blackbox::Ran ran = blackbox::run_command({PRODPOW_GRADER, r.test}, program.path);

    grader::Judged judged;
    std::string console;
    int back = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(here.path.c_str()), 0);
    int code = grader::grade(grader::prodpow_grader, r.test[0] - '0', true, judged, console);
    ASSERT_EQ(fchdir(back), 0);
    ::close(back);

    EXPECT_EQ(console, ran.out) << r.name;
    EXPECT_EQ(code, ran.code) << r.name;
    EXPECT_EQ(slurp(here.path + "/PUNCTAJ.TXT"), slurp(program.path + "/PUNCTAJ.TXT")) << r.name;
    EXPECT_EQ(judged.verdict, r.verdict) << r.name;
    EXPECT_EQ(judged.points, r.points) << r.name;
  }
}

// Why a test stopped is said only for a token that is not a number, of the file it is in.
TEST(Frame, AStopSaysWhichFileHeldTheBadToken) {
  const struct {
    const char* reference;
    const char* output;
    const char* why;
  } rows[] = {
      {"1\r\n2 2\r\n", "1\r\nx 2\r\n", "not a number in the output: \"x\" at line 2, column 1"},
      {"1\r\n2 y\r\n", "1\r\n2 2\r\n", "not a number in the reference: \"y\" at line 2, column 3"},
      {"1\r\n2 2\r\n", "1\r\n2 3\r\n",
       "pair 1 differs: the reference has (2, 2) at line 2, column 1; the output has (2, 3) at line 2, column 1"},
  };
  for (const auto& r : rows) {
    blackbox::TempDir dir;
    put(dir.path + "/PRODPOW.OK", r.reference);
    put(dir.path + "/PRODPOW.OUT", r.output);
    grader::Judged judged;
    std::string console;
    int back = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    grader::grade(grader::prodpow_grader, 1, true, judged, console);
    ASSERT_EQ(fchdir(back), 0);
    ::close(back);
    EXPECT_EQ(judged.why, r.why) << r.output;
  }
}

}  // namespace

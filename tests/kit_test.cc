// kit grade end to end: real runs of a stand-in contestant under limits, graded by the kit's
// graders, with the run status, the verdict and the explanation checked in the JSON record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::bin;
using fixture::behave;
using fixture::Graded;
using fixture::json;

Ran run(const std::vector<std::string>& argv) { return blackbox::run_command(argv); }

// Test 0 (m = 2 over 4), and with `both` test 1 (m = 2 over 2 and 2): both answers are 2 to the first.
struct Tests : fixture::ProdpowTests {
  explicit Tests(bool both = true) : ProdpowTests(both ? 2 : 1) {}
};

// The stand-in in `mode` under a CPU limit of 0.3 s, and `extra` options.
Graded grade(const Tests& tests, const std::string& mode, std::vector<std::string> extra = {}) {
  extra.insert(extra.begin(), {"--time", "0.3"});
  return fixture::grade(tests, {behave, mode}, extra);
}

struct StatusCase {
  const char* mode;
  std::vector<std::string> options;
  const char* status;
  json exit_code;
  const char* verdict;
  int points;
};

TEST(KitGrade, EachWayARunCanEnd) {
  const StatusCase cases[] = {
      {"answer", {}, "exited", 0, "correct", 5},
      {"lf", {}, "exited", 0, "correct", 5},
      {"exit3", {}, "exited", 3, "runtime-error", 0},
      {"exit3", {"--accept-exit-code"}, "exited", 3, "correct", 5},
      {"loop", {}, "time-limit", nullptr, "missing", 0},
      {"sleep", {"--wall", "0.5"}, "wall-time-limit", nullptr, "missing", 0},
      {"alloc", {"--memory", "64"}, "memory-limit", nullptr, "missing", 0},
      {"spew", {"--output-size", "1"}, "output-limit", nullptr, "missing", 0},
      {"SPEW", {"--output-size", "1"}, "output-limit", nullptr, "missing", 0},
      {"quiet", {"--output-size", "1"}, "output-limit", nullptr, "missing", 0},
      {"crash", {}, "signal", nullptr, "runtime-error", 0},
      {"crash", {"--accept-exit-code"}, "signal", nullptr, "runtime-error", 0},
      {"cheat", {}, "exited", 0, "incorrect", 0},
      {"stdin", {}, "exited", 0, "correct", 5},
  };
  Tests tests(false);
  for (const StatusCase& c : cases) {
    Graded g = grade(tests, c.mode, c.options);
    EXPECT_EQ(g.ran.code, 0) << c.mode << g;
    EXPECT_EQ(g.status(0), c.status) << c.mode << g;
    EXPECT_EQ(g.test(0).value("exit_code", json("(none)")), c.exit_code) << c.mode << g;
    EXPECT_EQ(g.verdict(0), c.verdict) << c.mode << g;
    EXPECT_EQ(g.test(0).value("points", -1), c.points) << c.mode << g;
    EXPECT_EQ(g.problem().value("total", -1), c.points) << c.mode << g;
  }
}

TEST(KitGrade, CrashShowsItsSignal) {
  Tests tests(false);
  Graded g = grade(tests, "crash");
  EXPECT_EQ(g.test(0).value("signal", 0), 11) << g;
  // It wrote the right answer before it crashed: the grader is not asked, and the score file
  // has its 0.
  EXPECT_NE(g.ran.out.find("test 0: signal 11 (SIGSEGV)"), std::string::npos) << g.ran;
  EXPECT_NE(g.ran.out.find("runtime error: 0 points\n  why: the program was ended by signal 11 (SIGSEGV)\n"),
            std::string::npos)
      << g.ran;
  EXPECT_EQ(g.ran.out.find("CORECT"), std::string::npos) << g.ran;
  EXPECT_NE(g.ran.out.find("TEST: 0              0 puncte\r\n"), std::string::npos) << g.ran;
}

TEST(KitGrade, ContestantRunsWithoutNetwork) {
  if (geteuid() != 0) GTEST_SKIP() << "the kit isolates the contestant only when it runs as root";
  if (blackbox::run_command({"unshare", "--net", "true"}).code != 0)
    GTEST_SKIP() << "no network namespace on this platform";
  Tests tests(false);
  Graded g = grade(tests, "net");
  // The stand-in hands in the right answer only when it sees no network device but loopback.
  EXPECT_EQ(g.verdict(0), "correct") << g;
}

TEST(KitGrade, StaleOutputOfAnEarlierTestIsNeverGraded) {
  Tests tests;
  Graded g = grade(tests, "stale");
  EXPECT_EQ(g.verdict(0), "correct") << g;
  EXPECT_EQ(g.verdict(1), "missing") << g;
  // The kit's own report, unchanged, ends the output.
  const std::string report =
      "PROGRAM: ana\r\nTEST: 0              5 puncte\r\nTEST: 1              0 puncte\r\n"
      "===================================\r\nProgramul ana a obtinut 5 PUNCTE\r\n";
  const std::string& out = g.ran.out;
  ASSERT_GE(out.size(), report.size()) << g.ran;
  EXPECT_EQ(out.substr(out.size() - report.size()), report) << blackbox::visible(out);
  EXPECT_NE(out.find("Test 0 CORECT!!! - 5 puncte\r\n"), std::string::npos) << g.ran;
}

TEST(KitGrade, ExplainsWhereTheAnswerFirstDiffers) {
  const std::pair<const char*, const char*> cases[] = {
      {"wrong", "pair 1 differs: the reference has (2, 1) at line 2, column 1; the output has (2, 2) at line 2, column 1"},
      {"lead", "the leading numbers differ: the reference has 1 (line 1, column 1), the output has 0 (line 1, column 1)"},
      {"extra", "pair 2 is extra: the output has (3, 1) at line 3, column 1; the reference has 1 pairs and ends at line 3, column 1"},
      {"short", "pair 1 is missing: the reference has (2, 1) at line 2, column 1; the output ends at line 2, column 1"},
      {"bad", "not a number in the output: \"x\" at line 2, column 3"},
  };
  Tests tests(false);
  for (auto [mode, why] : cases) {
    Graded g = grade(tests, mode);
    EXPECT_EQ(g.test(0).value("why", "(none)"), why) << mode << g;
    EXPECT_NE(g.ran.out.find(std::string("  why: ") + why + "\n"), std::string::npos) << mode << g.ran;
  }
}

TEST(KitGrade, ABadTokenIsAnErrorWithNoPoints) {
  Tests tests(false);
  Graded g = grade(tests, "bad");
  EXPECT_EQ(g.ran.code, 0) << g;
  EXPECT_EQ(g.verdict(0), "error") << g;
  EXPECT_NE(g.ran.out.find("Runtime error 106 at 0001:0030.\r\n"), std::string::npos) << g.ran;
}

// A bad token in the reference answer is the tests' fault: no verdict for the contestant can
// stand on it. Checked first, it stops the command; graded unchecked, the test is the kit's
// failure.
TEST(KitGrade, ABadTokenInTheReferenceIsAFailureOfTheKit) {
  Tests tests(false);
  const std::string answer = tests.dir.path + "/0/PRODPOW.OK";
  blackbox::write_file(answer, "1\r\n2 x\r\n");
  Graded first = grade(tests, "answer");
  EXPECT_EQ(first.ran.code, 1) << first;
  EXPECT_EQ(first.ran.out, "") << first;
  EXPECT_EQ(first.raw, "") << first;
  EXPECT_NE(first.ran.err.find(answer + ":2:3: the reference answer cannot be graded against: not a number: \"x\"\n"),
            std::string::npos)
      << first;

  Graded g = grade(tests, "answer", {"--no-validate"});
  EXPECT_EQ(g.ran.code, 1) << g;
  EXPECT_EQ(g.verdict(0), "kit-failure") << g;
  EXPECT_EQ(g.test(0).value("points", -1), 0) << g;
  EXPECT_EQ(g.test(0).value("why", "(none)"),
            answer + ":2:3: the reference answer cannot be graded against: not a number: \"x\"")
      << g;
  EXPECT_EQ(g.doc.value("validated", true), false) << g;
  EXPECT_EQ(g.ran.out.rfind("kit: the tests were not checked before the runs (--no-validate)\n", 0), 0u) << g;
  EXPECT_NE(g.ran.err.find("kit: failed: ana prodpow test 0: " + answer + ":2:3: "), std::string::npos) << g;
}

TEST(KitGrade, SeveralContestantsAndARanking) {
  Tests tests;
  blackbox::TempDir dir;
  // Copies of the stand-in, whose file names pick what they do.
  fixture::copy_behave(dir.path, {"good-answer", "bad-wrong"});
  blackbox::write_file(dir.path + "/notes.txt", "not a contestant\n");
  fixture::RecordFile record;
  Ran r = run({bin + "/kit", "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--contestants", dir.path,
               "-j", "2", "--json", record.path});
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("== bad-wrong\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul bad-wrong a obtinut 0 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul good-answer a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("== ranking\n1. good-answer 10\n2. bad-wrong 0\n"), std::string::npos) << r;
  // The record says first what it is.
  auto in_order = nlohmann::ordered_json::parse(blackbox::read_file(record.path), nullptr, false);
  ASSERT_TRUE(in_order.is_object() && !in_order.empty()) << blackbox::read_file(record.path);
  EXPECT_EQ(in_order.begin().key(), "format");
  EXPECT_EQ(in_order.begin().value(), "kit-results 1");
  EXPECT_NE(fixture::problem_of(record.read(), "bad-wrong", "prodpow"), nullptr) << in_order.dump(1);
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r;
}

TEST(KitGrade, BadUseIsExitTwoAndRunsNothing) {
  Tests tests;
  blackbox::TempDir empty, plain;
  blackbox::write_file(plain.path + "/sol", "not executable");
  std::string no_answer = empty.path + "/3";
  mkdir(no_answer.c_str(), 0755);
  blackbox::write_file(no_answer + "/prodpow.in", "2 1 4\n");
  const std::vector<std::vector<std::string>> cases = {
      {"grade", "--problem", "prodpow", "--tests", "/nonexistent/tests", "--", behave},
      {"grade", "--problem", "prodpow", "--tests", empty.path, "--", behave},
      {"grade", "--problem", "sudoku", "--tests", tests.dir.path, "--", behave},
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path, "--", plain.path + "/sol"},
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path},
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path, "--bogus", "--", behave},
      {"grade", "--tests", tests.dir.path, "--", behave},
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path, "--time", "soon", "--", behave},
      // Limits are read as kit contest and a limits file read them: whole MiB of output, from 1.
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path, "--output-size", "0.5", "--", behave},
      {"grade", "--problem", "prodpow", "--tests", tests.dir.path, "--time", "--", behave},
      {"frobnicate"},
      {},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {bin + "/kit"};
    argv.insert(argv.end(), c.begin(), c.end());
    Ran r = run(argv);
    EXPECT_EQ(r.code, 2) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_FALSE(r.err.empty()) << r;
  }
}

TEST(KitGrade, TitraTakesEveryFileButTheAnswerAsInput) {
  blackbox::TempDir tests, progs;
  std::string d = tests.path + "/05";
  mkdir(d.c_str(), 0755);
  blackbox::write_file(d + "/data.txt", "7\n");
  blackbox::write_file(d + "/titra.ok", "7\r\n");
  // Hands in the input when the answer is out of reach, and 0 when it can see the answer.
  std::string sol = progs.path + "/sol";
  blackbox::write_file(sol, "#!/bin/sh\nif ls | grep -qi '^titra.ok$'; then echo 0 > TITRA.OUT; else cat data.txt > titra.out; fi\n");
  chmod(sol.c_str(), 0755);
  Ran r = run({bin + "/kit", "grade", "--problem", "titra", "--tests", tests.path, "--", sol});
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("Test 5 CORECT!!! - 5 puncte\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("TEST: 5              5 puncte\r\n"), std::string::npos) << r;
}

// `text` as printf's format writes it: CR and LF as their escapes.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// The other two problems, graded with their own graders: a contestant that writes the answer
// as the solver writes it is right, one off by one is wrong and told where. (Not the kit's
// own solver: a sanitizer build of it ends by checking for leaks through ptrace, which the
// sandbox refuses, and a run that ends so is a runtime error.)
TEST(KitGrade, MeetgridAndAgrumWithTheirGradersAndWhyLines) {
  struct Row {
    const char* problem;
    const char* input_name;
    const char* input;
    const char* answer_name;
    const char* answer;
    const char* wrong;  // what the wrong contestant writes
    const char* why;
  };
  const Row rows[] = {
      {"meetgrid", "meet.in", "3 4\nR..X\n.X..\n...J\n", "MEET.OK", "3 1 3\r\n", "3 1 4\n",
       "the columns differ: the reference has 3 (line 1, column 5), the output has 4 (line 1, column 5)"},
      {"agrum", "AGRUM.IN", "4\n0 0 1\n2 0 2\n2 2 3\n0 2 4\n", "AGRUM.OK", "8.485\r\n", "8.4861\n",
       "the numbers differ by 0.0011, more than 0.001: the reference has \"8.485\" (line 1, column 1), the output "
       "has \"8.4861\" (line 1, column 1)"},
  };
  for (const Row& row : rows) {
    blackbox::TempDir tests, progs, out;
    std::string d = tests.path + "/0";
    mkdir(d.c_str(), 0755);
    blackbox::write_file(d + "/" + row.input_name, row.input);
    blackbox::write_file(d + "/" + row.answer_name, row.answer);
    std::string output = row.problem == std::string("agrum") ? "AGRUM.OUT" : "meet.out";
    blackbox::write_file(progs.path + "/solver", "#!/bin/sh\ncat " + std::string(row.input_name) +
                                                     " >/dev/null && printf '" + escaped(row.answer) + "' > " +
                                                     output + "\n");
    chmod((progs.path + "/solver").c_str(), 0755);
    blackbox::write_file(progs.path + "/wrong", "#!/bin/sh\nprintf '" + std::string(row.wrong) + "' > " + output + "\n");
    chmod((progs.path + "/wrong").c_str(), 0755);
    // No address-space limit: the solver may be a sanitizer build here.
    Ran r = run({bin + "/kit", "grade", "--problem", row.problem, "--tests", tests.path, "--contestants", progs.path,
                 "--json", out.path + "/r.json", "--memory", "0"});
    EXPECT_EQ(r.code, 0) << row.problem << r;
    EXPECT_NE(r.out.find("Programul solver a obtinut 5 PUNCTE\r\n"), std::string::npos) << r;
    EXPECT_NE(r.out.find("Programul wrong a obtinut 0 PUNCTE\r\n"), std::string::npos) << r;
    EXPECT_NE(r.out.find(std::string("  why: ") + row.why + "\n"), std::string::npos) << r;
  }
}

TEST(KitGrade, Help) {
  Ran top = run({bin + "/kit", "--help"});
  EXPECT_EQ(top.code, 0);
  EXPECT_EQ(top.out.rfind("usage: kit COMMAND", 0), 0u);
  Ran g = run({bin + "/kit", "grade", "--help"});
  EXPECT_EQ(g.code, 0);
  EXPECT_EQ(g.out.rfind("usage: kit grade", 0), 0u);
  EXPECT_NE(g.out.find("Exit status"), std::string::npos);
}

}  // namespace

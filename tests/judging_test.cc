// Every point is the contestant's own: a run that ends badly scores nothing, whatever it
// wrote; a failure of the kit or of the tests is the kit's (exit 1, named test by test, no
// points moved); and the tests are checked before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::Graded;
using fixture::json;

using fixture::Script;

// One prodpow test whose answer is 0 (2 is no square): the answer an empty output was once
// read as.
struct NoPowerTest : fixture::ProdpowTests {
  NoPowerTest() : ProdpowTests(1) {
    blackbox::write_file(dir.path + "/0/prodpow.in", "2 1\n2\n");
    blackbox::write_file(dir.path + "/0/PRODPOW.OK", "0\r\n");
  }
};

// The stderr's lines that begin "kit: failed: ".
std::string failure_lines(const std::string& err) {
  std::string lines;
  for (std::size_t at = err.find("kit: failed: "); at != std::string::npos; at = err.find("kit: failed: ", at + 1))
    lines += err.substr(at, err.find('\n', at) + 1 - at);
  return lines;
}

TEST(KitJudging, ARunThatEndsBadlyScoresNothingWhateverItWrote) {
  struct Row {
    const char* script;
    std::vector<std::string> options;
    const char* verdict;
    int points;
    const char* why;  // nullptr: none
  };
  const Row rows[] = {
      // A Pascal program's runtime error 200 after its output file was made.
      {": > prodpow.out; exit 200", {}, "runtime-error", 0, "the program ended with exit code 200, not 0"},
      {"printf '0\\r\\n' > prodpow.out; kill -SEGV $$", {}, "runtime-error", 0,
       "the program was ended by signal 11 (SIGSEGV)"},
      {"printf '0\\r\\n' > prodpow.out; exit 1", {}, "runtime-error", 0, "the program ended with exit code 1, not 0"},
      // An exit code left to chance is taken when asked for; a signal never is.
      {"printf '0\\r\\n' > prodpow.out; exit 200", {"--accept-exit-code"}, "correct", 5, nullptr},
      {"printf '0\\r\\n' > prodpow.out; kill -SEGV $$", {"--accept-exit-code"}, "runtime-error", 0,
       "the program was ended by signal 11 (SIGSEGV)"},
      {"printf '0\\r\\n' > prodpow.out", {}, "correct", 5, nullptr},
  };
  NoPowerTest tests;
  for (const Row& row : rows) {
    Script sol(row.script);
    Graded g = fixture::grade(tests, {sol.path}, row.options);
    EXPECT_EQ(g.ran.code, 0) << row.script << g;
    EXPECT_EQ(g.verdict(0), row.verdict) << row.script << g;
    EXPECT_EQ(g.test(0).value("points", -1), row.points) << row.script << g;
    EXPECT_EQ(g.problem().value("total", -1), row.points) << row.script << g;
    // The score report counts what the record counts.
    EXPECT_NE(g.ran.out.find("Programul ana a obtinut " + std::to_string(row.points) + " PUNCTE\r\n"),
              std::string::npos)
        << row.script << g.ran;
    if (row.why) {
      EXPECT_EQ(g.test(0).value("why", "(none)"), row.why) << row.script << g;
      EXPECT_NE(g.ran.out.find(std::string("runtime error: 0 points\n  why: ") + row.why + "\n"), std::string::npos)
          << row.script << g.ran;
    }
  }
}

// The same in a round, compiled from C and, where there is a compiler, from Pascal.
TEST(KitJudging, ACompiledProgramThatEndsBadlyScoresNothingInARound) {
  fixture::Round round(1);
  blackbox::write_file(round.problems.path + "/prodpow/tests/0/prodpow.in", "2 1\n2\n");
  blackbox::write_file(round.problems.path + "/prodpow/tests/0/PRODPOW.OK", "0\r\n");
  round.source("c", "prodpow.c", "#include <stdio.h>\nint main(void) { fclose(fopen(\"prodpow.out\", \"w\")); "
                                 "return 200; }\n");
  round.source("crash", "prodpow.c", "#include <stdio.h>\n#include <signal.h>\nint main(void) { FILE* f = "
                                     "fopen(\"prodpow.out\", \"w\"); fputs(\"0\\n\", f); fclose(f); raise(SIGSEGV); }\n");
  const bool pascal = blackbox::run_command({"sh", "-c", "command -v fpc"}).code == 0;
  if (pascal)
    round.source("pas", "prodpow.pas", "program p;\nvar f: text;\nbegin\n  assign(f, 'prodpow.out'); rewrite(f); "
                                       "close(f); halt(200)\nend.\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  for (const char* who : {"c", "crash", "pas"}) {
    if (std::string(who) == "pas" && !pascal) continue;
    const json* p = fixture::problem_of(record, who, "prodpow");
    ASSERT_NE(p, nullptr) << who << r;
    ASSERT_EQ((*p)["tests"].size(), 1u) << who << p->dump(1) << r;
    EXPECT_EQ((*p)["tests"][0]["verdict"], "runtime-error") << who << p->dump(1);
    EXPECT_EQ((*p)["total"], 0) << who << p->dump(1);
  }
  if (!pascal) GTEST_SKIP() << "no Pascal compiler (fpc) here: the C programs were checked";
}

// kit validate's own lines for `files` of `problem`.
std::string validate_lines(const std::string& problem, const std::vector<std::string>& files) {
  std::vector<std::string> argv = {fixture::kit, "validate", problem};
  argv.insert(argv.end(), files.begin(), files.end());
  return blackbox::run_command(argv).out;
}

TEST(KitJudging, AnInputThatBreaksTheRulesStopsTheRoundBeforeAnyRun) {
  fixture::Round round;
  const std::string grid = round.problems.path + "/meetgrid/tests/0/meet.in";
  const std::string wide = round.problems.path + "/meetgrid/tests/1/meet.in";
  blackbox::write_file(grid, "1 3\nR..\n");
  blackbox::make_dirs(round.problems.path + "/meetgrid/tests/1");
  blackbox::write_file(wide, "1 102\nR" + std::string(100, '.') + "J\n");
  blackbox::write_file(round.problems.path + "/meetgrid/tests/1/MEET.OK", "101 1 1\r\n");
  round.source("ana", "prodpow.c", "int main(void) { return 0; }\n");
  const std::string expected = validate_lines("meetgrid", {grid, wide});
  ASSERT_NE(expected, "");

  Ran r = round.run();
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r << "--- expected first:\n" << expected;
  EXPECT_NE(r.err.find("nothing was run"), std::string::npos) << r;
  EXPECT_EQ(r.err.find("compiling"), std::string::npos) << r;
  EXPECT_EQ(blackbox::read_file(round.out.path), "") << r;

  // Unchecked, the round is graded, and the console, the record and the page say it was not
  // checked.
  json record;
  const std::string page = round.out.dir.path + "/r.html";
  Ran unchecked = round.run({"--no-validate", "--html", page}, &record);
  EXPECT_EQ(unchecked.out.rfind("kit: the tests were not checked before the runs (--no-validate)\n", 0), 0u)
      << unchecked;
  EXPECT_EQ(record.value("validated", true), false) << unchecked;
  EXPECT_NE(blackbox::read_file(page).find("The tests were not checked before the runs (--no-validate)."),
            std::string::npos);
}

// A reference answer the grader cannot read is the tests' fault, never the contestant's 0:
// the round goes on, the test is the kit's failure, and the kit ends with 1.
TEST(KitJudging, ABrokenReferenceInARoundIsTheKitsFailureNotAZero) {
  fixture::Round round;
  const std::string answer = round.problems.path + "/meetgrid/tests/0/MEET.OK";
  blackbox::write_file(answer, "2 1\r\n");
  round.source("ana", "prodpow.py", "with open('prodpow.out', 'w') as f:\n    f.write('1\\n2 1\\n')\n");
  round.source("ana", "meetgrid.py", "with open('meet.out', 'w') as f:\n    f.write('2 1 2\\n')\n");

  Ran checked = round.run();
  EXPECT_EQ(checked.code, 1) << checked;
  EXPECT_EQ(checked.out, "") << checked;
  EXPECT_NE(checked.err.find(answer + ":2:1: the reference answer cannot be graded against: "), std::string::npos)
      << checked;

  json record;
  Ran r = round.run({"--no-validate"}, &record);
  EXPECT_EQ(r.code, 1) << r;
  const json* meet = fixture::problem_of(record, "ana", "meetgrid");
  const json* prod = fixture::problem_of(record, "ana", "prodpow");
  ASSERT_TRUE(meet && prod) << r;
  EXPECT_EQ((*meet)["tests"][0]["verdict"], "kit-failure") << meet->dump(1);
  EXPECT_EQ((*prod)["total"], 10) << prod->dump(1);
  EXPECT_NE(r.out.find("KIT FAILURE: not graded (the kit's fault, not the contestant's)\n"), std::string::npos) << r;
  const std::string why = answer + ":2:1: the reference answer cannot be graded against: the reference has no "
                                   "column: it ends at line 2, column 1";
  EXPECT_EQ((*meet)["tests"][0]["why"], why) << meet->dump(1);
  EXPECT_NE(r.out.find("kit: not graded, by the kit's failure: test 0; the report's total is incomplete\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(failure_lines(r.err), "kit: failed: ana meetgrid test 0: " + why + "\n") << r;
}

TEST(KitJudging, TestFoldersPastNineAreRefused) {
  fixture::ProdpowTests tests(13);
  fixture::Round round(13);
  Script sol("printf '1\\r\\n2 1\\r\\n' > prodpow.out");
  const Ran runs[] = {
      fixture::grade(tests, {sol.path}).ran,
      round.run(),
  };
  for (const Ran& r : runs) {
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find("/10 is numbered past 9: tests are numbered 0 to 9 (one digit, as the graders read it): "
                         "nothing was run"),
              std::string::npos)
        << r;
  }
}

TEST(KitJudging, ARunTheSandboxCannotStartIsTriedThenTheKitsFailure) {
  NEED_SANDBOX();
  fixture::ProdpowTests tests(3);
  blackbox::TempDir out;
  const std::string page = out.path + "/r.html";
  Graded g = fixture::grade(tests, {fixture::behave, "answer"}, {"--html", page}, {"env", "KIT_TEST_REFUSE_RUNS=1"});
  const std::string why = "the run could not be started (3 tries): refused for testing (KIT_TEST_REFUSE_RUNS)";
  EXPECT_EQ(g.ran.code, 1) << g;
  EXPECT_EQ(g.verdict(0), "correct") << g;
  EXPECT_EQ(g.verdict(1), "kit-failure") << g;
  EXPECT_EQ(g.status(1), "sandbox-error") << g;
  EXPECT_EQ(g.test(1).value("why", "(none)"), why) << g;
  EXPECT_EQ(g.verdict(2), "correct") << g;
  EXPECT_EQ(g.problem().value("total", -1), 10) << g;
  EXPECT_EQ(g.problem()["failures"], json::array({"test 1: " + why})) << g;
  EXPECT_NE(g.ran.out.find("KIT FAILURE: not graded"), std::string::npos) << g;
  EXPECT_EQ(failure_lines(g.ran.err), "kit: failed: ana prodpow test 1: " + why + "\n") << g;
  EXPECT_NE(blackbox::read_file(page).find("<li>kit failure: test 1: " + why + "</li>"), std::string::npos);

  // A host that refuses twice and then starts the run: the test is graded as any other.
  Graded later = fixture::grade(tests, {fixture::behave, "answer"}, {}, {"env", "KIT_TEST_REFUSE_RUNS=1:2"});
  EXPECT_EQ(later.ran.code, 0) << later;
  EXPECT_EQ(later.verdict(1), "correct") << later;
  EXPECT_EQ(later.problem().value("total", -1), 15) << later;
  EXPECT_NE(later.ran.out.find("kit: test 1 ran at try 3 (the run could not be started (2 tries): "),
            std::string::npos)
      << later;
}

}  // namespace

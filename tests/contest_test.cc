// kit contest end to end: contestants as sources in every language, compile errors, missing
// sources, the scoreboard and the JSON record, with the kit's real compilers, graders and
// report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::bin;
using fixture::json;
using fixture::problem_of;

using fixture::Round;

// Programs that write the prodpow answer whatever the input, one per language.
using fixture::c_answer;
// One fixed output can earn full marks because both prodpow tests have the same answer, 2 to the
// first: a line with the count 1, then the line "2 1".
const char* const cpp_answer = "#include <fstream>\nint main() { std::ofstream(\"prodpow.out\") << \"1\\n2 1\\n\"; }\n";
const char* const py_answer = "with open('prodpow.out', 'w') as f:\n    f.write('1\\n2 1\\n')\n";
const char* const pas_answer =
    "program answer;\nvar f: text;\nbegin\n  assign(f, 'prodpow.out'); rewrite(f);\n"
    "  writeln(f, 1); writeln(f, '2 1'); close(f)\nend.\n";

// Contestant "cc" hands in PRODPOW.CC in capitals, so the round must match both the problem's name
// and the extension without regard to case. The "cpp" and "cc" sources have the same text and
// differ only in file name.
TEST(KitContest, ASourceInEachLanguageIsCompiledAndGraded) {
  Round round;
  round.source("c", "prodpow.c", c_answer);
  round.source("cpp", "prodpow.cpp", cpp_answer);
  round.source("cc", "PRODPOW.CC", cpp_answer);
  round.source("py", "prodpow.py", py_answer);
  // The shell's "command -v" exits 0 only when it finds fpc, so a machine without Pascal still
  // checks the other languages.
  bool pascal = blackbox::run_command({"sh", "-c", "command -v fpc"}).code == 0;
  if (pascal) round.source("pas", "prodpow.pas", pas_answer);
  json record;
  Ran r = round.run({"-j", "2"}, &record);
  ASSERT_EQ(r.code, 0) << r;
  for (const char* who : {"c", "cpp", "cc", "py", "pas"}) {
    if (std::string(who) == "pas" && !pascal) continue;
    const json* p = problem_of(record, who, "prodpow");
    // An ASSERT and not an EXPECT, as the next lines dereference p and a null pointer would end
    // the whole test program instead of failing this one test.
    ASSERT_NE(p, nullptr) << who;
    EXPECT_EQ((*p)["compile"]["ok"], true) << who << (*p)["compile"].dump();
    EXPECT_EQ((*p)["total"], 10) << who;
    // The size is asserted before index 1 is read below.
    ASSERT_EQ((*p)["tests"].size(), 2u) << who;
    EXPECT_EQ((*p)["tests"][1]["verdict"], "correct") << who;
    // The contestant's report ends its lines with CR LF, unlike the kit's own headings and
    // scoreboard, which other tests here match with a bare LF.
    EXPECT_NE(r.out.find("Programul " + std::string(who) + " a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  }
  EXPECT_EQ((*problem_of(record, "py", "prodpow"))["compile"]["language"], "py");
  EXPECT_EQ((*problem_of(record, "cc", "prodpow"))["compile"]["language"], "cpp");
  // The skip comes last so that the other languages' checks have already run by then. Moved to the
  // top, it would drop them all wherever fpc is missing.
  if (!pascal) GTEST_SKIP() << "no Pascal compiler (fpc) here: c, cpp and py were checked";
}

// Three ways to fail before any test: a C error, a Python syntax error and an extension with no
// compiler. The round itself still ends with exit 0, since a contestant's mistake is not an error
// of the kit.
TEST(KitContest, ACompileErrorIsZeroOnEveryTestWithTheCompilersFirstLines) {
  Round round;
  round.source("ana", "prodpow.c", "int main(void) { return undeclared; }\n");
  // Python sources go through a compile step too, so a syntax error is reported there and not as a
  // failed run on each test.
  round.source("bob", "prodpow.py", "def broken(:\n");
  // A language the kit does not know, with a terminal's escape in its name.
  round.source("eve", "prodpow.j\x1b[2Ja", "class Main {}\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  // The source's name holds a real escape byte, while the text expected here holds a backslash,
  // "x1b" and the rest. A name printed raw would let a contestant send control sequences to the
  // terminal of whoever runs the contest.
  EXPECT_NE(r.out.find("== eve: prodpow (prodpow.j\\x1b[2Ja)\ncompile error:\nnot a language the kit compiles: "
                       "prodpow.j\\x1b[2Ja\n"),
            std::string::npos)
      << r;
  for (const char* who : {"ana", "bob", "eve"}) {
    const json* p = problem_of(record, who, "prodpow");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((*p)["compile"]["ok"], false) << who;
    EXPECT_EQ((*p)["total"], 0) << who;
    // The tests are not run.
    EXPECT_TRUE((*p)["tests"].empty()) << who;
  }
  std::string ana = (*problem_of(record, "ana", "prodpow"))["compile"]["output"];
  EXPECT_NE(ana.find("prodpow.c:1:"), std::string::npos) << ana;
  EXPECT_NE(ana.find("undeclared"), std::string::npos) << ana;
  EXPECT_NE(ana.find("(the compiler ended: exit 1)"), std::string::npos) << ana;
  std::string bob = (*problem_of(record, "bob", "prodpow"))["compile"]["output"];
  EXPECT_NE(bob.find("SyntaxError"), std::string::npos) << bob;
  // The console shows the lines and a report of 0 points on every test.
  EXPECT_NE(r.out.find("== ana: prodpow (prodpow.c)\ncompile error:\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("PROGRAM: ana\r\nTEST: 0              0 puncte\r\nTEST: 1              0 puncte\r\n"),
            std::string::npos)
      << r;
}

TEST(KitContest, TheCompilersMessagesAreCutToTheirFirstLines) {
  Round round;
  std::string many = "int main(void) {\n";
  // Each statement uses a name of its own, undeclared0 to undeclared39, because gcc reports an
  // undeclared name once per function. One repeated name would give too few messages to be cut.
  for (int k = 0; k < 40; ++k) many += "  undeclared" + std::to_string(k) + " = 1;\n";
  round.source("ana", "prodpow.c", many + "}\n");
  json record;
  round.run({}, &record);
  std::string out = (*problem_of(record, "ana", "prodpow"))["compile"]["output"];
  std::size_t lines = 0;
  // Adds 1 for each newline, so the last line counts only if it is terminated as well: 20 + 1 + 1
  // = 22.
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 22u) << out;  // 20 of the compiler's, how many more, how it ended
  EXPECT_NE(out.find(" more lines)\n(the compiler ended: exit 1)\n"), std::string::npos) << out;
}

// Only meetgrid is handed in. The text file beside it must be neither compiled nor taken for an
// answer to a problem.
TEST(KitContest, AMissingSourceIsZeroForThatProblemOnly) {
  Round round;
  round.source("ana", "meetgrid.c",
               "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"meet.out\", \"w\"); fputs(\"2 1 2\\n\", f); "
               "return fclose(f) != 0; }\n");
  round.source("ana", "notes.txt", "not a source\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  const json* prodpow = problem_of(record, "ana", "prodpow");
  ASSERT_NE(prodpow, nullptr);
  EXPECT_EQ((*prodpow)["submitted"], false);
  // Null here, not an object with "ok" false: that is how the record tells a source that never
  // came from one that did not compile.
  EXPECT_EQ((*prodpow)["compile"], nullptr);
  EXPECT_EQ((*prodpow)["total"], 0);
  EXPECT_EQ((*problem_of(record, "ana", "meetgrid"))["total"], 5);
  EXPECT_NE(r.out.find("== ana: prodpow\nno source: 0 points\nPROGRAM: ana\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("== scoreboard\nrank  contestant  prodpow  meetgrid  total\n   1  ana               0         5      5\n"),
            std::string::npos)
      << r;
}

// Ranks count the contestants ahead: three share 10 points at rank 1, so the next one is 4 and not
// 2. The tied rows must come out as ana, bob, dan, whoever finishes first.
TEST(KitContest, TiesShareARankOnTheScoreboard) {
  Round round;
  round.source("ana", "prodpow.c", c_answer);
  round.source("bob", "prodpow.py", py_answer);
  // A valid program that writes no output file: it compiles, runs and scores 0.
  round.source("cid", "prodpow.py", "pass\n");
  round.source("dan", "prodpow.cpp", cpp_answer);
  json record;
  Ran r = round.run({"-j", "3"}, &record);
  ASSERT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("== scoreboard\n"
                       "rank  contestant  prodpow  meetgrid  total\n"
                       "   1  ana              10         0     10\n"
                       "   1  bob              10         0     10\n"
                       "   1  dan              10         0     10\n"
                       "   4  cid               0         0      0\n"),
            std::string::npos)
      << r;
  ASSERT_EQ(record["scoreboard"].size(), 4u);
  EXPECT_EQ(record["scoreboard"][3]["rank"], 4);
  EXPECT_EQ(record["command"], "contest");
  EXPECT_EQ(record["problems"][0]["name"], "prodpow");
  EXPECT_EQ(record["problems"][0]["tests"], 2);
}

TEST(KitContest, LimitsFileAndCommandOverrides) {
  Round round;
  // A problem's own limits: this contestant spins for longer than the problem allows.
  blackbox::write_file(round.problems.path + "/prodpow/limits", "# tight\ntime 0.2\r\nwall 1\n");
  round.source("ana", "prodpow.py", "while True:\n    pass\n");
  // The C compiler replaced by one that always fails.
  round.source("bob", "prodpow.c", c_answer);
  json record;
  Ran r = round.run({"--compile", "c=/bin/false {src}"}, &record);
  ASSERT_EQ(r.code, 0) << r;
  // The limit's line in the file ends in CR LF and follows a comment line, so reading back exactly
  // 0.2 also shows that neither upsets the parser.
  EXPECT_EQ(record["problems"][0]["limits"]["cpu_s"], 0.2);
  // The loop burns processor time without a pause, so it uses up its 0.2 seconds well before the 1
  // second of wall time.
  EXPECT_EQ((*problem_of(record, "ana", "prodpow"))["tests"][0]["status"], "time-limit");
  const json* bob = problem_of(record, "bob", "prodpow");
  EXPECT_EQ((*bob)["compile"]["ok"], false);
  // The record keeps the command as it was run, with {src} already replaced by the source's bare
  // name.
  EXPECT_EQ((*bob)["compile"]["command"], "/bin/false prodpow.c");
}

TEST(KitContest, ACompilerOverItsLimitsIsACompileError) {
  Round round;
  round.source("ana", "prodpow.py", py_answer);
  round.source("bob", "prodpow.c", c_answer);
  json record;
  // A "compiler" that never ends, and one that writes without end.
  Ran r = round.run({"--compile-time", "0.5", "--compile", "py=/bin/sleep 30", "--compile", "c=/usr/bin/yes {src}"},
                    &record);
  ASSERT_EQ(r.code, 0) << r;
  const json& ana = (*problem_of(record, "ana", "prodpow"))["compile"];
  EXPECT_EQ(ana["ok"], false);
  // A sleeping process uses next to no processor time, so only the wall clock can stop it.
  EXPECT_NE(ana["output"].get<std::string>().find("(the compiler ended: time limit (wall clock))"), std::string::npos)
      << ana.dump();
  const json& bob = (*problem_of(record, "bob", "prodpow"))["compile"];
  // Searching backwards from position 0 can match only at the start, which makes this a test for a
  // prefix.
  EXPECT_EQ(bob["ok"], false);
  // Its first lines are kept, however much it wrote.
  EXPECT_EQ(bob["output"].get<std::string>().rfind("prodpow.c\nprodpow.c\n", 0), 0u) << bob.dump();
  // The match stops before the reason, so it holds whichever limit ends the endless writer first.
  EXPECT_NE(bob["output"].get<std::string>().find(" more lines)\n(the compiler ended: "), std::string::npos);
}

// The program builds its marker as 'X' * 3, so its own text never holds three X's in a row until
// the append succeeds. It reads the file back after appending, so a successful write would spoil
// even the run that made it.
TEST(KitContest, ARunCannotChangeItsOwnProgramForTheNextTest) {
  if (geteuid() != 0) GTEST_SKIP() << "the kit runs contestants as another user only when it runs as root";
  Round round;
  // Answers right unless it finds its own source changed, which it tries to do on every run.
  round.source("ana", "prodpow.py",
               "import sys\n"
               "try:\n"
               "    with open(sys.argv[0], 'a') as f:\n"
               "        f.write('# ' + 'X' * 3 + '\\n')\n"
               "except OSError:\n"
               "    pass\n"
               "changed = 'X' * 3 in open(sys.argv[0]).read()\n"
               "with open('prodpow.out', 'w') as f:\n"
               "    f.write('0\\n' if changed else '1\\n2 1\\n')\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  // Full marks need both tests right, so the append must have failed in both runs.
  EXPECT_EQ((*problem_of(record, "ana", "prodpow"))["total"], 10) << r;
}

TEST(KitContest, TheCompilerSeesItsSourceAndTheSystemFoldersOnly) {
  Round round;
  // Another contestant's source, by its path on the host, and a file of the problems' folder.
  round.source("bob", "prodpow.c", c_answer);
  std::string secret = round.problems.path + "/prodpow/tests/0/PRODPOW.OK";
  // Bob's file brings its own main, so if the include were found this would compile and score like
  // his.
  round.source("ana", "prodpow.c", "#include \"" + round.contestants.path + "/bob/prodpow.c\"\n");
  round.source("cid", "prodpow.c", "#include \"" + secret + "\"\nint main(void) { return 0; }\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  // Emptiness is checked first because the next condition reads element 0.
  if (record["sandbox"].empty() || !record["sandbox"][0]["held"].get<bool>())
    GTEST_SKIP() << "no sandbox here: " << record["sandbox"].dump();
  for (const char* who : {"ana", "cid"}) {
    const json& k = (*problem_of(record, who, "prodpow"))["compile"];
    EXPECT_EQ(k["ok"], false) << who;
    // A failed compile alone would prove little for cid, as an answer file is not valid C even
    // when it can be read. The message shows that the file was not found at all.
    EXPECT_NE(k["output"].get<std::string>().find("No such file or directory"), std::string::npos) << k.dump();
  }
  // The control case: an ordinary source still compiles and scores under the same confinement.
  EXPECT_EQ((*problem_of(record, "bob", "prodpow"))["total"], 10);
}

TEST(KitContest, BadUseIsExitTwoAndRunsNothing) {
  struct Bad {
    const char* why;
    std::vector<std::string> extra;
    std::vector<std::pair<std::string, std::string>> files;  // contestant file -> text
  };
  const Bad cases[] = {
      {"a compiler that is not installed", {"--compile", "c=no-such-compiler -o {exe} {src}"}, {{"ana/prodpow.c", c_answer}}},
      {"an unknown language", {"--compile", "ada=gnatmake {src}"}, {{"ana/prodpow.c", c_answer}}},
      {"a bad limits value", {"--time", "soon"}, {{"ana/prodpow.c", c_answer}}},
      {"an output limit under 1 MiB", {"--output-size", "0.5"}, {{"ana/prodpow.c", c_answer}}},
      {"no contestant", {}, {}},
  };
  // Every case gets a fresh Round, so no files carry over, and the checks are EXPECTs, so one
  // failing case does not hide the rest.
  for (const Bad& b : cases) {
    Round round;
    // Splits at the first slash: "ana/prodpow.c" becomes contestant "ana" and file "prodpow.c".
    // The last case lists no files, which leaves the round without a contestant.
    for (const auto& [file, text] : b.files) round.source(file.substr(0, file.find('/')), file.substr(file.find('/') + 1), text);
    Ran r = round.run(b.extra);
    EXPECT_EQ(r.code, 2) << b.why << r;
    EXPECT_EQ(r.out, "") << b.why << r;
    EXPECT_FALSE(r.err.empty()) << b.why << r;
  }
  {
    // A problem's folder without its tests is a mistake, not a problem to leave out.
    Round round;
    blackbox::make_dirs(round.problems.path + "/agrum");
    // A good source is handed in, so that the only thing wrong with the round is the problem's
    // folder.
    round.source("ana", "prodpow.c", c_answer);
    Ran r = round.run();
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("/agrum has no tests folder"), std::string::npos) << r;
  }
  Round round;
  blackbox::write_file(round.problems.path + "/prodpow/limits", "speed 11\n");
  round.source("ana", "prodpow.c", c_answer);
  Ran r = round.run();
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("limits:1: no limit speed"), std::string::npos) << r;
}

TEST(KitContest, Help) {
  Ran top = blackbox::run_command({bin + "/kit", "--help"});
  EXPECT_NE(top.out.find("  contest  "), std::string::npos) << top.out;
  Ran r = blackbox::run_command({bin + "/kit", "contest", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("usage: kit contest", 0), 0u);
  // The default C command is shown with its placeholders unfilled, in the form that --compile
  // takes.
  EXPECT_NE(r.out.find("gcc -O2 -static -std=gnu11 -o {exe} {src} -lm"), std::string::npos);
}

}  // namespace

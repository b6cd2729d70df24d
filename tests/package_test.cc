// Problem packages: reading one (its order, its keys, what it may not hold) and kit grade
// over one, each test on standard input and output or on the files kit.yaml names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox.h"
#include "judge/package_grade.h"
#include "kit_fixture.h"
#include "problems/package.h"

namespace {

using blackbox::write_file;
using kit::problems::ProblemPackage;

// A package folder written from a table of files (path below the package to bytes).
struct Pkg {
  // dir is built from tmp.path, so tmp has to be initialised first. The last part of dir is
  // `name`, which the reader falls back to when problem.yaml gives no name: "pk" unless a test
  // picks another.
  explicit Pkg(const std::map<std::string, std::string>& files, const std::string& name = "pk") : dir(tmp.path + "/" + name) {
    for (const auto& [path, bytes] : files) add(path, bytes);
  }
  // Can be called after construction to add to or change a package. A path already there is
  // replaced: the test of the size bound depends on this when it swaps problem.yaml for a longer
  // one.
  void add(const std::string& path, const std::string& bytes) const {
    const std::string full = dir + "/" + path;
    // The parent folders are made first, since the paths go several levels deep. rfind cannot
    // miss, because `full` has at least the slash put after dir.
    blackbox::make_dirs(full.substr(0, full.rfind('/')));
    write_file(full, bytes);
  }
  // Declared before dir because members are initialised in declaration order, whatever the order
  // of the initialiser list. Swapped, dir would be built from a TempDir not yet constructed.
  blackbox::TempDir tmp;
  std::string dir;
};

// The smallest package: one secret test.
std::map<std::string, std::string> smallest(const std::string& yaml = "name: Small\n") {
  // A caller may swap problem.yaml and keep the one valid test, so a refusal then comes from the
  // yaml or from what the caller adds. An empty yaml is accepted too, as a legacy package named
  // after its folder.
  return {{"problem.yaml", yaml}, {"data/secret/1.in", "1\n"}, {"data/secret/1.ans", "1\n"}};
}

// Gives the reader's error without the temporary folder's path, which differs from run to run, so
// that tests can compare whole messages.
std::string read_error(const Pkg& p) {
  ProblemPackage got;
  std::string error;
  // The marker "(read)" equals none of the expected errors, so a package accepted by mistake fails
  // the comparison visibly.
  if (kit::problems::read_package(p.dir, got, error)) return "(read)";
  // Cuts the package path and the one character after it. An error shorter than that would make
  // substr throw, so this holds only for messages that begin with the path given to read_package.
  return error.substr(p.dir.size() + 1);
}

// Keeps the order of p.tests, which is the run order that the test below checks.
std::vector<std::string> names_of(const ProblemPackage& p) {
  std::vector<std::string> names;
  for (const kit::problems::PackageTest& t : p.tests) names.push_back(t.name);
  return names;
}

TEST(PackageRead, TestsRunDepthFirstSortedByFullFileName) {
  Pkg p(std::map<std::string, std::string>{{"problem.yaml", ""}});
  // The names are chosen so that sorting by bare name and by full file name differ. '-' (45) sorts
  // before '.' (46), so "a-b.in" precedes "a.in", though "a" alone would precede "a-b". The folder
  // "a" is a prefix of both and comes first.
  for (const char* t : {"sample/1", "secret/2", "secret/10", "secret/a", "secret/a-b", "secret/a/x", "secret/b/y"}) {
    p.add(std::string("data/") + t + ".in", "1\n");
    p.add(std::string("data/") + t + ".ans", "1\n");
  }
  // A file that is neither .in nor .ans must neither be refused nor become a test: the expected
  // list below has no entry for it.
  p.add("data/secret/a.hint", "a hint, no test\n");
  ProblemPackage got;
  std::string error;
  ASSERT_TRUE(kit::problems::read_package(p.dir, got, error)) << error;
  // "10" before "2"; by full names the folder "a" before "a-b.in" before "a.in".
  EXPECT_EQ(names_of(got), (std::vector<std::string>{"sample/1", "secret/10", "secret/2", "secret/a/x",
                                                     "secret/a-b", "secret/a", "secret/b/y"}));
  // The indexes follow the order just checked: 0 is sample/1 and 1 is secret/10.
  EXPECT_TRUE(got.tests[0].sample);
  EXPECT_FALSE(got.tests[1].sample);
  EXPECT_EQ(got.tests[1].in, "data/secret/10.in");
  EXPECT_EQ(got.name, "pk");  // no name given: the folder's
  // The empty problem.yaml names no format version, which counts as legacy.
  EXPECT_EQ(got.version, kit::problems::PackageVersion::legacy);
}

TEST(PackageRead, ProblemYamlKeys) {
  // Uses forms that only some packages have: a name per language, of which `en` is taken although
  // `sv` stands first, and a type given as a list. time_limit is accepted under limits here, while
  // Refusals shows a legacy package turned away for it.
  Pkg p(smallest("problem_format_version: 2023-07\nname: {sv: Liten, en: Small}\ntype: [scoring, interactive]\n"
                 "limits: {time_limit: 2.5, memory: 512, output: 4, validation_time: 3, "
                 "time_multipliers: {ac_to_time_limit: 3}}\n"));
  // The yaml has no validation key, so it is the presence of this folder that must set
  // custom_output.
  p.add("output_validator/v.py", "print()\n");
  p.add("submissions/accepted/a.c", "int main(){}\n");
  p.add("submissions/wrong_answer/w.py", "print(2)\n");
  ProblemPackage got;
  std::string error;
  ASSERT_TRUE(kit::problems::read_package(p.dir, got, error)) << error;
  EXPECT_EQ(got.name, "Small");
  EXPECT_TRUE(got.scoring && got.interactive && got.custom_output);
  // value_or(0) turns a limit that was not read into a failed comparison with a printed value,
  // where dereferencing an empty optional would be undefined behaviour.
  EXPECT_EQ(got.limits.time_limit_s.value_or(0), 2.5);
  EXPECT_EQ(got.limits.memory_mib.value_or(0), 512);
  EXPECT_EQ(got.limits.output_mib.value_or(0), 4);
  EXPECT_EQ(got.limits.validation_time_s.value_or(0), 3);
  EXPECT_EQ(got.limits.ac_to_time_limit, 3);
  ASSERT_EQ(got.output_validators.size(), 1u);
  EXPECT_EQ(got.output_validators[0].path, "output_validator");
  ASSERT_EQ(got.submissions.size(), 2u);
  // The category is the name of the folder below submissions, while the path keeps the whole way
  // from the package root. "accepted" comes before "wrong_answer".
  EXPECT_EQ(got.submissions[0].category, "accepted");
  EXPECT_EQ(got.submissions[1].path, "submissions/wrong_answer/w.py");
}

TEST(PackageRead, Refusals) {
  // `yaml` becomes problem.yaml, `extra` is laid over the smallest package, and `error` is the
  // full message without the package path.
  struct Case {
    std::string yaml;
    std::map<std::string, std::string> extra;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"name: A\ncolour: red\n", {}, "problem.yaml: line 2: unknown key colour"},
      {"limits: {memory: lots}\n", {}, "problem.yaml: line 1: memory is not a positive number"},
      {"limits: {time_limit: 2}\n", {}, "problem.yaml: line 1: unknown key time_limit in limits"},
      {"problem_format_version: 2023-07\n", {}, "problem.yaml: no name (a 2023-07 package names its problem)"},
      {"problem_format_version: 1999\n", {}, "problem.yaml: line 1: unknown problem_format_version 1999 (legacy or 2023-07)"},
      {"type: scoring pass-fail\n", {}, "problem.yaml: line 1: type is one word, pass-fail or scoring"},
      {"name: A\nname: B\n", {}, "problem.yaml: line 2: the key name is written twice"},
      {"name: [\n", {}, "problem.yaml: line 2: did not find expected node content"},
      {"validation: custom\n", {}, "validation: custom needs an output validator, and the package has none"},
      {"", {{"data/secret/2.in", "1\n"}}, "data/secret/2.in has no answer (2.ans) beside it"},
      {"", {{"data/secret/3.ans", "1\n"}}, "data/secret/3.ans has no input beside it"},
      {"", {{"data/extra/1.in", "1\n"}}, "data/extra: data holds only sample and secret"},
      {"", {{"data/secret/a b.in", "1\n"}}, "data/secret/a b.in: not a name a package may use"},
      {"", {{"kit.yaml", "input: ../x\n"}}, "kit.yaml: line 1: input is not a file name or number"},
      {"", {{"kit.yaml", "stdin: yes\n"}}, "kit.yaml: line 1: unknown key stdin"},
      {"", {{"data/secret/g/testdata.yaml", "on_reject: {a: b}\n"}},
       "data/secret/g/testdata.yaml: line 1: on_reject is a mapping; the kit reads words here"},
  };
  for (const Case& c : cases) {
    // A new package for each case, so that files added for one cannot spoil the next. For the
    // cases that leave the yaml empty, the failure message prints an empty string and the expected
    // error tells them apart.
    Pkg p(smallest(c.yaml));
    for (const auto& [path, bytes] : c.extra) p.add(path, bytes);
    EXPECT_EQ(read_error(p), c.error) << c.yaml;
  }
  // Stands outside the table because smallest() always brings a secret test. A sample alone does
  // not make a package.
  Pkg empty({{"problem.yaml", ""}, {"data/sample/1.in", "1\n"}, {"data/sample/1.ans", "1\n"}});
  EXPECT_EQ(read_error(empty), "data/secret holds no test");
}

// A package is outside input: a link (even one inside it), a FIFO or a file past its bound
// is refused by name.
TEST(PackageRead, OutsideInput) {
  Pkg link(smallest());
  // The target is relative to the link's own folder, so it points at the valid 1.in beside it.
  // With 2.ans added below, the pair is complete and being a link is the only ground for refusal.
  ASSERT_EQ(symlink("1.in", (link.dir + "/data/secret/2.in").c_str()), 0);
  link.add("data/secret/2.ans", "1\n");
  EXPECT_EQ(read_error(link), "data/secret/2.in is a link; the kit reads a package without links");

  Pkg fifo(smallest());
  // Opening a FIFO for reading blocks until somebody writes to it, so the reader has to refuse it
  // by its type before opening. Otherwise this test would hang instead of failing.
  ASSERT_EQ(mkfifo((fifo.dir + "/data/secret/2.in").c_str(), 0644), 0);
  fifo.add("data/secret/2.ans", "1\n");
  EXPECT_EQ(read_error(fifo), "data/secret/2.in is neither a file nor a folder");

  Pkg big(smallest());
  // One byte over 1 MiB: 1024 * 1024 + 1 = 1048577. The text is a single YAML comment, so nothing
  // but its size can be refused.
  big.add("problem.yaml", std::string(1024 * 1024 + 1, '#'));
  EXPECT_EQ(read_error(big), "problem.yaml is 1048577 bytes; a package file may hold at most 1048576");

  Pkg linked_data(smallest());
  // Moves the whole data folder out of the package and links back to it. The tests stay reachable
  // and complete through the link, so this checks that the folder itself is examined, and not only
  // the files in it.
  ASSERT_EQ(rename((linked_data.dir + "/data").c_str(), (linked_data.tmp.path + "/elsewhere").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (linked_data.dir + "/data").c_str()), 0);
  EXPECT_EQ(read_error(linked_data), "data is a link");
}

TEST(PackageRead, PointsAndFlagsOfEachTest) {
  // Flags are set at three levels, as a plain string and as a list, to show how they combine:
  // those of problem.yaml come first, then those of the nearest testdata.yaml above the test.
  Pkg p({{"problem.yaml", "validator_flags: case_sensitive\n"},
         {"data/testdata.yaml", "output_validator_flags: float_tolerance 1e-3\n"},
         {"data/secret/g/testdata.yaml", "output_validator_flags: [space_change_sensitive]\n"}});
  for (const char* t : {"sample/1", "secret/a", "secret/b", "secret/g/c"}) {
    p.add(std::string("data/") + t + ".in", "1\n");
    p.add(std::string("data/") + t + ".ans", "1\n");
  }
  ProblemPackage got;
  std::string error;
  ASSERT_TRUE(kit::problems::read_package(p.dir, got, error)) << error;
  // There is no kit.yaml here to give the points, so they are set by hand before package_points
  // divides them among the three secret tests.
  got.points = 100;
  // Index 0 is the sample, which is worth nothing and does not count in the division.
  EXPECT_EQ(kit::package_points(got, 0), 0);
  EXPECT_EQ(kit::package_points(got, 1), 34);  // 100 = 34 + 33 + 33: the first takes the rest
  EXPECT_EQ(kit::package_points(got, 2), 33);
  EXPECT_EQ(kit::package_points(got, 3), 33);
  using W = std::vector<std::string>;
  // Test 1 is secret/a. It has no testdata.yaml in its own folder, so the one in data applies, and
  // its string is split into words.
  EXPECT_EQ(kit::output_flags(got, 1), (W{"case_sensitive", "float_tolerance", "1e-3"}));
  // Test 3 is secret/g/c. The file in g replaces the flags from data, so float_tolerance is gone,
  // while those of problem.yaml stay.
  EXPECT_EQ(kit::output_flags(got, 3), (W{"case_sensitive", "space_change_sensitive"}));
}

// The lines of kit grade's output that do not hold times, and not the kit's line on the
// time limit.
std::string verdict_lines(const std::string& out) {
  // What is left can be compared as a whole string: the verdicts, the why lines and the total. The
  // "test " lines hold measured times, so tests that need one search the raw output for it.
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("test ", 0) != 0 && line.rfind("kit: ", 0) != 0) kept += line + "\n";
  return kept;
}

// kit grade of the package in `dir`, the program `prog` graded as `name`, in the folder `work`.
blackbox::Ran grade_package(const std::string& dir, const std::string& name, const std::string& prog,
                            const std::string& work) {
  // Passes no --time, so the limit comes from the package or from the kit's default. A wrong
  // answer still gives exit code 0. Code 1 means that no verdict could be given.
  return blackbox::run_command({fixture::kit, "grade", "--problem", dir, "--name", name, "--", prog}, work);
}

// One sample and three secret tests, so 100 points fall as 34, 33 and 33. The root of 9 is whole,
// so an answer rounded to two places is still right on secret/b and wrong on a and c. Several
// expected scores depend on this.
std::map<std::string, std::string> square_roots() {
  return {{"problem.yaml", "name: Square roots\nvalidator_flags: float_tolerance 1e-6\n"},
          {"data/sample/1.in", "4\n"}, {"data/sample/1.ans", "2\n"},
          {"data/secret/a.in", "2\n"}, {"data/secret/a.ans", "1.414213562\n"},
          {"data/secret/b.in", "9\n"}, {"data/secret/b.ans", "3\n"},
          {"data/secret/c.in", "10\n"}, {"data/secret/c.ans", "3.16227766\n"}};
}

// A contestant that answers the square roots from a table, each to `digits` places.
fixture::Script roots(int digits, const std::string& read = "read x", const std::string& write = "") {
  // The script looks the root up in a table, since shell arithmetic has only integers, and printf
  // rounds it. With 2 digits the input 2 gives 1.41, with 9 digits 1.414213562.
  return fixture::Script(read + "\ncase $x in 4) v=2;; 2) v=1.41421356237;; 9) v=3;; 10) v=3.16227766017;; esac\n" +
                         "printf '%." + std::to_string(digits) + "f\\n' $v" + write);
}

TEST(PackageGrade, StandardInputAndOutputWithAFloatTolerance) {
  NEED_SANDBOX();
  Pkg p(square_roots(), "roots");
  blackbox::TempDir work;
  fixture::Script right = roots(9), rough = roots(2);
  blackbox::Ran r = grade_package(p.dir, "ana", right.path, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(verdict_lines(r.out),
            "correct (sample): 0 points\ncorrect: 34 points\ncorrect: 33 points\ncorrect: 33 points\n"
            "roots: 100 of 100 points\n")
      << r;
  // verdict_lines drops this line, so it is looked for in the raw output, up to where the measured
  // time begins. Tests are numbered from 1 with the sample counted, which makes secret/a test 2.
  EXPECT_NE(r.out.find("test 2 secret/a: exit 0 (CPU "), std::string::npos) << r;
  // 1.41 is 0.004213562 away from the judge's 1.414213562, far over the tolerance of 1e-6, so the
  // 34 points of secret/a are lost. Only secret/b, answered 3.00, brings its 33.
  r = grade_package(p.dir, "bo", rough.path, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(verdict_lines(r.out),
            "correct (sample): 0 points\n"
            "wrong answer: 0 points\n"
            "  why: Wrong answer on line 1 of output (corresponding to line 1 in answer file); Too large difference.; "
            "Judge: 1.414213562; User:  1.41; Absolute error: 4.213562e-03 (abs tolerance 1.000000e-06); "
            "Relative error: 2.979438e-03 (rel tolerance 1.000000e-06)\n"
            "correct: 33 points\n"
            "wrong answer: 0 points\n"
            "  why: Wrong answer on line 1 of output (corresponding to line 1 in answer file); Too large difference.; "
            "Judge: 3.16227766; User:  3.16; Absolute error: 2.277660e-03 (abs tolerance 1.000000e-06); "
            "Relative error: 7.202593e-04 (rel tolerance 1.000000e-06)\n"
            "roots: 33 of 100 points\n")
      << r;
}

TEST(PackageGrade, RunsEndingBadlyAndNamedFiles) {
  NEED_SANDBOX();
  Pkg p(square_roots(), "roots");
  // 30 points over three secret tests give 10 each. Only secret/a is answered, hence 10 of 30.
  p.add("kit.yaml", "input: ROOT.IN\noutput: ROOT.OUT\npoints: 30\n");
  blackbox::TempDir work;
  // Reads and writes the named files; dies on 9, loops on 10.
  fixture::Script named("read x < ROOT.IN\n[ $x = 9 ] && kill -SEGV $$\n[ $x = 10 ] && while :; do :; done\n"
                        "case $x in 4) v=2;; 2) v=1.41421356237;; esac\nprintf '%.9f\\n' $v > ROOT.OUT");
  // Called directly and not through grade_package, in order to pass --time: half a second ends the
  // endless loop on input 10 soon.
  blackbox::Ran r = blackbox::run_command(
      {fixture::kit, "grade", "--problem", p.dir, "--name", "cy", "--time", "0.5", "--", named.path}, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(verdict_lines(r.out),
            "correct (sample): 0 points\ncorrect: 10 points\nruntime error: 0 points\n"
            "  why: the program was ended by signal 11 (SIGSEGV)\ntime limit: 0 points\nroots: 10 of 30 points\n")
      << r;
  // Standard output is no answer where kit.yaml names the output file.
  fixture::Script stdout_only = roots(9);
  // Its standard output would be right if it were judged, as the first test of this group shows,
  // so the verdict here comes only from the missing ROOT.OUT.
  r = grade_package(p.dir, "di", stdout_only.path, work.path);
  EXPECT_NE(r.out.find("no output: 0 points\n  why: the program wrote no ROOT.OUT\n"), std::string::npos) << r;
}

// Needs no sandbox, because the package is refused before any program is started.
TEST(PackageGrade, BrokenPackageRunsNothing) {
  Pkg p(smallest("name: A\nflavour: sweet\n"), "broken");
  blackbox::TempDir work;
  fixture::Script any = roots(9);
  blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", any.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  // Nothing on standard output shows that no test was begun. The whole message goes to standard
  // error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kit grade: " + p.dir + "/problem.yaml: line 2: unknown key flavour: nothing was run\n");
}

}  // namespace

namespace {

// A package judged by its own validator: exact to 1e-3, saying why not; `extra` after.
Pkg custom_package(const std::string& validator, const std::string& yaml = "validation: custom\n") {
  // Starts from the square roots and replaces problem.yaml entirely. The name and the tolerance
  // flags go with it, so the problem is called "custom" after its folder and only the validator
  // judges the answers.
  std::map<std::string, std::string> files = square_roots();
  files["problem.yaml"] = yaml;
  // The validator is a folder holding one script, and messages name the folder:
  // output_validators/v.
  files["output_validators/v/v.py"] = validator;
  return Pkg(files, "custom");
}

// Called with the input, the answer and a feedback folder as arguments, and the contestant's
// output on standard input. It exits with 42 to accept and 43 to reject. It also checks its
// caller: a feedback folder without a final slash, or an empty input, gives exit 1, which is no
// verdict and would fail the test.
const char* const near_enough =
    "import sys\n"
    "ans = float(open(sys.argv[2]).read())\n"
    "out = sys.stdin.read().split()\n"
    "if sys.argv[3][-1] != '/' or open(sys.argv[1]).read() == '': sys.exit(1)\n"
    "if len(out) == 1 and abs(float(out[0]) - ans) < 1e-3: sys.exit(42)\n"
    "open(sys.argv[3] + 'judgemessage.txt', 'w').write('off: ' + ' '.join(out) + '\\nsecond line\\n')\n"
    "sys.exit(43)\n";

TEST(PackageGrade, OwnValidatorAcceptsRejectsAndSaysWhy) {
  NEED_SANDBOX();
  Pkg p = custom_package(near_enough);
  blackbox::TempDir work;
  fixture::Script rough = roots(2);
  // The two lines of judgemessage.txt come out as one why line joined by "; ". 1.41 is about
  // 0.0042 from the answer, over the 1e-3 allowed, while 3.00 on secret/b is exact and earns its
  // 33 points.
  blackbox::Ran r = grade_package(p.dir, "bo", rough.path, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(verdict_lines(r.out),
            "correct (sample): 0 points\nwrong answer: 0 points\n  why: off: 1.41; second line\ncorrect: 33 points\n"
            "wrong answer: 0 points\n  why: off: 3.16; second line\ncustom: 33 of 100 points\n")
      << r;
}

// A testlib-style checker, named by kit.yaml, is called as `checker input output answer`:
// 0 accepted, 1 wrong with what it said as the why line, 3 its own failure (no verdict, exit 1).
// The checker reads the output from its second argument: were the answer passed there, every
// test would be accepted.
TEST(PackageGrade, TestlibCheckerByKitYaml) {
  NEED_SANDBOX();
  const char* const checker =
      "import sys\n"
      "out = open(sys.argv[2]).read().split()\n"
      "ans = float(open(sys.argv[3]).read())\n"
      "if open(sys.argv[1]).read() == '': sys.exit(3)\n"
      "if len(out) == 1 and abs(float(out[0]) - ans) < 1e-3: sys.exit(0)\n"
      "sys.stderr.write('off: ' + ' '.join(out) + '\\n')\n"
      "sys.exit(1)\n";
  Pkg p = custom_package(checker);
  // problem.yaml still says validation: custom. This key only changes how the program is called
  // and how its exit codes are read. The reason for a rejection is then taken from standard error,
  // not from a feedback file.
  p.add("kit.yaml", "checker: testlib\n");
  blackbox::TempDir work;
  fixture::Script rough = roots(2);
  blackbox::Ran r = grade_package(p.dir, "bo", rough.path, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(verdict_lines(r.out),
            "correct (sample): 0 points\nwrong answer: 0 points\n  why: off: 1.41\ncorrect: 33 points\n"
            "wrong answer: 0 points\n  why: off: 3.16\ncustom: 33 of 100 points\n")
      << r;

  // Exits with 3 on every test, whatever the contestant prints, so the outcome cannot depend on
  // the answer. What it wrote to standard error is added to the reason.
  Pkg failing = custom_package("import sys\nsys.stderr.write('the answer is broken\\n')\nsys.exit(3)\n");
  failing.add("kit.yaml", "checker: testlib\n");
  blackbox::Ran f = grade_package(failing.dir, "bo", rough.path, work.path);
  EXPECT_EQ(f.code, 1) << f;
  EXPECT_NE(f.out.find("KIT FAILURE: not graded: 0 points\n  why: the checker output_validators/v ended with exit 3 "
                       "(its own failure): the answer is broken\n"),
            std::string::npos)
      << f;

  // Uses the checker that worked above, so the name in kit.yaml is the only thing that can be
  // refused.
  Pkg unknown = custom_package(checker);
  unknown.add("kit.yaml", "checker: polygon\n");
  blackbox::Ran u = grade_package(unknown.dir, "bo", rough.path, work.path);
  EXPECT_NE(u.code, 0) << u;
  EXPECT_NE(u.err.find("checker is testlib or icpc, not polygon"), std::string::npos) << u;
}

// A validator that crashes, exits with another code or loops is the kit's failure on that
// test: no verdict, exit 1.
TEST(PackageGrade, ValidatorFaultIsNoVerdict) {
  NEED_SANDBOX();
  struct Case {
    // `why` is expected twice: as the why line on standard output and in the failure report on
    // standard error.
    std::string body, yaml, why;
  };
  // Exit 0 is a fault here, although it means accepted for a testlib checker: without kit.yaml
  // only 42 and 43 are verdicts. The looping case sets validation_time to 1 so that it ends
  // quickly.
  const std::vector<Case> cases = {
      {"import os\nos.kill(os.getpid(), 11)\n", "validation: custom\n",
       "the output validator output_validators/v ended with signal 11 (SIGSEGV)"},
      {"import sys\nsys.exit(0)\n", "validation: custom\n",
       "the output validator output_validators/v ended with exit 0 (not 42 or 43)"},
      {"while True: pass\n", "validation: custom\nlimits: {validation_time: 1}\n",
       "the output validator output_validators/v ended with time limit (CPU)"},
  };
  // The contestant is right on each test, so a failure can only come from the validator.
  fixture::Script right = roots(9);
  for (const Case& c : cases) {
    Pkg p = custom_package(c.body, c.yaml);
    blackbox::TempDir work;
    blackbox::Ran r = grade_package(p.dir, "ana", right.path, work.path);
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_NE(r.out.find("KIT FAILURE: not graded: 0 points\n  why: " + c.why + "\n"), std::string::npos) << r;
    // No test may be called correct, not even the sample, which goes through the same broken
    // validator.
    EXPECT_EQ(r.out.find("correct"), std::string::npos) << r;
    // The report names test 2, so grading went on after the validator had already failed on the
    // sample.
    EXPECT_NE(r.err.find("kit: failed: ana custom test 2 (secret/a): " + c.why), std::string::npos) << r;
  }
}

TEST(PackageGrade, InputValidatorsCheckEveryTestFirst) {
  NEED_SANDBOX();
  Pkg p(square_roots(), "checked");
  // Exits with 42 to accept an input, like an output validator. It refuses only the input 9, which
  // is secret/b, and what it prints ends up in the error message.
  p.add("input_validators/iv.py", "import sys\nx = sys.stdin.read()\nprint('saw', x.strip())\n"
                                  "sys.exit(42 if x.strip() != '9' else 3)\n");
  blackbox::TempDir work;
  fixture::Script right = roots(9);
  blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", right.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  // Empty although the inputs before b are fine: the inputs are checked before the contestant runs
  // at all.
  EXPECT_EQ(r.out, "") << r;
  EXPECT_EQ(r.err, "kit grade: " + p.dir + "/data/secret/b.in: refused by input_validators/iv.py (exit 3): saw 9\n" +
                       "kit grade: the package cannot be graded: nothing was run\n")
      << r;
  // The same package is graded once the check is skipped, so the input validator was the only
  // obstacle.
  r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--no-validate", "--", right.path}, work.path);
  EXPECT_EQ(r.code, 0) << r;
}

}  // namespace

namespace {

// The square roots scored by groups: g1 (a, b) and g2 (c), samples worth nothing.
Pkg scored(const std::string& secret_rules, const std::string& g1_rules) {
  std::map<std::string, std::string> files = square_roots();
  // Gives no name, so the total line starts with the folder's name, "scored".
  files["problem.yaml"] = "type: scoring\nvalidator_flags: float_tolerance 1e-6\n";
  // The sample is scored like the other tests in a scoring package, so its accept_score of 0 keeps
  // it from adding to the total.
  files["data/sample/testdata.yaml"] = "accept_score: 0\n";
  files["data/secret/testdata.yaml"] = secret_rules;
  // The entries are copied into the groups first and erased from secret afterwards. Erasing first
  // would make operator[] create empty files, and keeping the originals would leave each test in
  // the package twice.
  files["data/secret/g1/a.in"] = files["data/secret/a.in"];
  files["data/secret/g1/a.ans"] = files["data/secret/a.ans"];
  files["data/secret/g1/b.in"] = files["data/secret/b.in"];
  files["data/secret/g1/b.ans"] = files["data/secret/b.ans"];
  files["data/secret/g1/testdata.yaml"] = g1_rules;
  files["data/secret/g2/c.in"] = files["data/secret/c.in"];
  files["data/secret/g2/c.ans"] = files["data/secret/c.ans"];
  files["data/secret/g2/testdata.yaml"] = "accept_score: 60\n";
  for (const char* t : {"a", "b", "c"}) {
    files.erase(std::string("data/secret/") + t + ".in");
    files.erase(std::string("data/secret/") + t + ".ans");
  }
  return Pkg(files, "scored");
}

// The verdict lines and the last line, without the reasons.
std::string scores(const std::string& out) {
  // Joins each "test N name" line, cut at its first colon to drop the times, with the verdict line
  // after it. The expected strings thus show which tests ran and in what order.
  std::string kept;
  // The lambda's vector is the range of the loop itself, so it lives until the loop ends.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(out);
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }())
    if (line.rfind("test ", 0) == 0) kept += line.substr(0, line.find(':')) + " | ";
    else if (line.rfind("  why", 0) != 0 && line.rfind("kit: ", 0) != 0) kept += line + "\n";
  return kept;
}

TEST(PackageGrade, ScoringGroups) {
  NEED_SANDBOX();
  // Right on a and c, wrong on b (9 answered 3.01).
  fixture::Script half("read x\ncase $x in 4) v=2;; 2) v=1.41421356237;; 9) v=3.01;; 10) v=3.16227766017;; esac\n"
                       "printf '%.9f\\n' $v");
  struct Case {
    std::string secret, g1, want;
  };
  // The last line of each expectation holds a verdict and a score, which are independent: in the
  // first case 20 + 0 + 60 gives 80, yet one rejected test makes it WA. In the last case 20 + 5 +
  // 60 gives 85 with AC.
  const std::vector<Case> cases = {
      // g1 sums its tests' 20s; on_reject break stops it at b; secret goes on to g2.
      {"on_reject: continue\n", "accept_score: 20\n",
       "test 1 sample/1 | correct (sample): score 0\ntest 2 secret/g1/a | correct: score 20\n"
       "test 3 secret/g1/b | wrong answer: score 0\ntest 4 secret/g2/c | correct: score 60\nscored: WA, score 80\n"},
      // min: one rejected test makes g1 0.
      {"on_reject: continue\n", "accept_score: 20\ngrader_flags: min\n",
       "test 1 sample/1 | correct (sample): score 0\ntest 2 secret/g1/a | correct: score 20\n"
       "test 3 secret/g1/b | wrong answer: score 0\ntest 4 secret/g2/c | correct: score 60\nscored: WA, score 60\n"},
      // break in secret: g1's rejection stops secret, g2 is never run.
      {"on_reject: break\n", "accept_score: 20\n",
       "test 1 sample/1 | correct (sample): score 0\ntest 2 secret/g1/a | correct: score 20\n"
       "test 3 secret/g1/b | wrong answer: score 0\nscored: WA, score 20\n"},
      // accept_if_any_accepted: g1 is AC with one test accepted; reject_score counts.
      {"on_reject: continue\nrange: 0 100\n", "accept_score: 20\nreject_score: 5\ngrader_flags: accept_if_any_accepted\n",
       "test 1 sample/1 | correct (sample): score 0\ntest 2 secret/g1/a | correct: score 20\n"
       "test 3 secret/g1/b | wrong answer: score 5\ntest 4 secret/g2/c | correct: score 60\nscored: AC, score 85\n"},
  };
  for (const Case& c : cases) {
    Pkg p = scored(c.secret, c.g1);
    blackbox::TempDir work;
    blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", half.path}, work.path);
    // A rejected submission is still a graded one, so the code is 0 in the WA cases too.
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(scores(r.out), c.want) << c.secret << c.g1 << r;
  }
}

// A score outside its group's range is the judges' fault: no verdict, exit 1.
TEST(PackageGrade, ScoreOutOfRangeIsNoVerdict) {
  NEED_SANDBOX();
  // With each answer right, g1 is worth 20 + 20 = 40 and g2 60, so secret reaches 100, above its
  // upper bound of 50.
  Pkg p = scored("on_reject: continue\nrange: 0 50\n", "accept_score: 20\n");
  blackbox::TempDir work;
  fixture::Script right = roots(9);
  blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", right.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_NE(r.out.find("scored: JE, score 0\n"), std::string::npos) << r;
}

}  // namespace

namespace {

// Reads the secret number from the input file and allows eight guesses. '<' means that the number
// is smaller than the guess. Each reply is flushed, since both sides would otherwise wait for each
// other. The end of input before a right guess is a rejection with a reason, not a crash.
const char* const guess_interactor =
    "import sys\n"
    "n = int(open(sys.argv[1]).read())\n"
    "def say(m):\n"
    "    open(sys.argv[3] + 'judgemessage.txt', 'w').write(m + '\\n')\n"
    "for k in range(8):\n"
    "    line = sys.stdin.readline()\n"
    "    if not line:\n"
    "        say('no guess'); sys.exit(43)\n"
    "    g = int(line)\n"
    "    if g == n:\n"
    "        print('=', flush=True); sys.exit(42)\n"
    "    print('<' if n < g else '>', flush=True)\n"
    "say('too many guesses'); sys.exit(43)\n";

// Guess the number from 1 to 100: the validator says <, > or =.
Pkg guessing() {
  // The .ans files hold only a newline: the interactor never opens them, but the reader refuses an
  // input without an answer beside it.
  return Pkg({{"problem.yaml", "validation: custom interactive\n"},
              {"output_validators/guess/guess.py", guess_interactor},
              {"data/sample/1.in", "50\n"}, {"data/sample/1.ans", "\n"},
              {"data/secret/1.in", "1\n"}, {"data/secret/1.ans", "\n"},
              {"data/secret/2.in", "77\n"}, {"data/secret/2.ans", "\n"}},
             "guess");
}

// Halves the range 1 to 100, which takes at most 7 guesses, within the 8 allowed. For 77 it asks
// 50, 75, 88, 81, 78, 76, 77. If the validator has closed its side, read fails and the script ends
// with exit 3 instead of looping.
const char* const bisect =
    "lo=1 hi=100\nwhile :; do m=$(((lo+hi)/2)); echo $m; read r || exit 3\n"
    "case $r in '=') exit 0;; '<') hi=$((m-1));; '>') lo=$((m+1));; esac; done";

TEST(PackageGrade, Interactive) {
  NEED_SANDBOX();
  Pkg p = guessing();
  struct Case {
    std::string name, body, want;
  };
  // The two secret tests share the points as 50 and 50. In the last case Python keeps its output
  // in a buffer because it goes to a pipe, so neither side receives anything and the contestant is
  // charged with the time limit.
  const std::vector<Case> cases = {
      {"right", bisect, "correct (sample): 0 points\ncorrect: 50 points\ncorrect: 50 points\nguess: 100 of 100 points\n"},
      // Ends after its first guess: the validator reads the end and rejects it (50 is right on the sample).
      {"early", "echo 50", "correct (sample): 0 points\nwrong answer: 0 points\n  why: no guess\nwrong answer: 0 points\n"
                           "  why: no guess\nguess: 0 of 100 points\n"},
      // Guesses on without reading the replies: the validator gives up on it.
      {"deaf", "while :; do echo 3; done",
       "wrong answer (sample): 0 points\n  why: too many guesses\nwrong answer: 0 points\n  why: too many guesses\n"
       "wrong answer: 0 points\n  why: too many guesses\nguess: 0 of 100 points\n"},
      // Never flushes its guess, and waits for a reply that cannot come.
      {"unflushed", "exec python3 -c 'import sys; print(50); sys.stdin.readline()'",
       "time limit (sample): 0 points\ntime limit: 0 points\ntime limit: 0 points\nguess: 0 of 100 points\n"},
  };
  for (const Case& c : cases) {
    fixture::Script s(c.body);
    blackbox::TempDir work;
    // The limit of 0.5 s keeps the unflushed case short, since it would wait for a reply on each
    // of the three tests.
    blackbox::Ran r = blackbox::run_command(
        {fixture::kit, "grade", "--problem", p.dir, "--name", c.name, "--time", "0.5", "--", s.path}, work.path);
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(verdict_lines(r.out), c.want) << c.name << r;
  }
}

// A validator that crashes mid-interaction is no verdict.
TEST(PackageGrade, InteractiveValidatorCrash) {
  NEED_SANDBOX();
  Pkg p = guessing();
  // Replaces the script of guessing(). It reads one guess before aborting, so the crash falls
  // inside the interaction and not at its start.
  p.add("output_validators/guess/guess.py", "import os, sys\nsys.stdin.readline()\nos.abort()\n");
  fixture::Script s(bisect);
  blackbox::TempDir work;
  blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", s.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  // Only the beginning of the reason is fixed here; what follows the colon is left open.
  EXPECT_NE(r.out.find("KIT FAILURE: not graded: 0 points\n  why: the interaction failed: "), std::string::npos) << r;
}

}  // namespace

namespace {

// Without a time limit of its own or --time, a package's limit comes of its accepted
// submissions' times by the format's rule; an accepted submission that is not, or none at
// all, runs nothing.
TEST(PackageGrade, TimeLimitFromAcceptedSubmissions) {
  NEED_SANDBOX();
  fixture::Script right = roots(9);
  blackbox::TempDir work;
  Pkg p(square_roots(), "timed");
  // Computes the root instead of using a table and prints nine places, so it passes each test and
  // its times can serve for the limit.
  p.add("submissions/accepted/right.py",
        "import math\nx = float(input())\nprint('%.9f' % math.sqrt(x))\n");
  blackbox::Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", right.path}, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(r.out.rfind("kit: timed: time limit 1 s, from 1 accepted submission\n", 0), 0u) << r;
  EXPECT_NE(r.err.find("kit: timed: the slowest accepted submission took 0."), std::string::npos) << r;
  // --time wins over the rule: nothing is derived.
  r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--time", "2", "--", right.path}, work.path);
  // Output that begins with the first test shows that the line on the time limit is absent.
  EXPECT_EQ(r.out.rfind("test 1 sample/1: ", 0), 0u) << r;

  // Joins right.py in the same package, so one failing accepted submission is enough to stop the
  // grading. It passes test 1 with 2.00 and fails test 2, where 1.41 is outside the tolerance,
  // although it ends normally: hence "test 2 (exit 0)".
  p.add("submissions/accepted/rough.py", "import math\nx = float(input())\nprint('%.2f' % math.sqrt(x))\n");
  r = blackbox::run_command({fixture::kit, "grade", "--problem", p.dir, "--", right.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_NE(r.err.find("kit grade: submissions/accepted/rough.py is not accepted on test 2 (exit 0)\n"), std::string::npos) << r;
  EXPECT_EQ(r.out, "") << r;

  // With no accepted submission, grading still goes ahead under the kit's default of 1 s, and the
  // first line says where the limit came from.
  Pkg none(square_roots(), "untimed");
  r = blackbox::run_command({fixture::kit, "grade", "--problem", none.dir, "--", right.path}, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(r.out.rfind("kit: untimed: time limit 1 s, the kit's default (no accepted submission to derive it from)\n", 0), 0u) << r;
}

}  // namespace

namespace {

// A folder named like a kit's problem, with a problem.yaml, does not hide that problem from
// kit grade --problem NAME --tests DIR.
TEST(PackageGrade, AKitProblemNameWithTestsIsTheKitsProblem) {
  NEED_SANDBOX();
  fixture::ProdpowTests tests(1);
  blackbox::TempDir work;
  blackbox::make_dirs(work.path + "/prodpow");
  // The folder lies where the command runs, and its yaml has an unknown key. Were it taken for the
  // package, the run would end with an error and code 1 instead of a score.
  write_file(work.path + "/prodpow/problem.yaml", "flavour: sweet\n");
  // Reads nothing and writes nothing, so it earns 0 points. The test is about which problem is
  // chosen, not about the score.
  fixture::Script silent("true");
  blackbox::Ran r = blackbox::run_command(
      {fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--", silent.path}, work.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("Programul sol a obtinut 0 PUNCTE"), std::string::npos) << r;
  // Without --tests the folder is the package it claims to be.
  r = blackbox::run_command({fixture::kit, "grade", "--problem", "prodpow", "--", silent.path}, work.path);
  EXPECT_EQ(r.code, 1) << r;
  // The message starts with the relative path because --problem was given as a bare name and
  // resolved in the working folder.
  EXPECT_EQ(r.err, "kit grade: prodpow/problem.yaml: line 1: unknown key flavour: nothing was run\n") << r;
}

}  // namespace

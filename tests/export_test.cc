// kit export end to end: each problem's package is checked for the layout the judge systems
// require, then its sources are built with g++ alone, as a judging host builds them, and run
// on every test the way a judge runs them: each answer must pass the output validator as a
// team's output, the accepted submission must pass on all the data, the wrong one must fail
// on some.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kitio.h"

namespace {

using blackbox::run_with_input;

// Both paths come from macros that the build has to define. The kit program is run from the first
// folder, and the bundled tests are read from below the second.
const std::string bin = KIT_BIN_DIR;
const std::string source = KIT_SOURCE_DIR;

// lstat does not follow a symbolic link, so a link to a folder gives false here, as does a path
// that does not exist.
bool is_dir(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "command -v" is built into the shell, hence the sh. The name is pasted into the command line
// unquoted, so pass plain program names only, such as g++ or fpc.
bool has(const std::string& program) {
  return blackbox::run_command({"/bin/sh", "-c", "command -v " + program}).code == 0;
}

// The name serves three times: as the --problem argument, as the package folder's name and within
// the accepted source's expected name, kit_<name>.cc.
struct Problem {
  const char* name;
  const char* tests;  // the bundled tests, under the source tree
};

// The first test below expects ten tests of each entry (two samples and eight secret ones) and
// exactly one wrong submission, so a new entry has to bring both.
const Problem problems[] = {
    {"prodpow", "examples/prodpow/tests"},
    {"meetgrid", "examples/meetgrid/tests"},
    {"agrum", "examples/agrum/tests"},
};

// Every name of a package: letters, digits, '_', '.' and '-', not starting with '.' or '-'.
void check_names(const std::string& dir, const std::string& shown, std::vector<std::string>& files) {
  for (const std::string& e : kitio::entries(dir)) {
    // The ranges are spelled out rather than left to isalnum, whose answer can depend on the
    // locale.
    bool ok = e[0] != '.' && e[0] != '-' && std::all_of(e.begin(), e.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
             c == '-';
    });
    EXPECT_TRUE(ok) << "bad name " << shown + e;
    struct stat st;
    // lstat and not stat, which would look through a link and report its target, so that the next
    // check could never fail.
    lstat((dir + "/" + e).c_str(), &st);
    EXPECT_FALSE(S_ISLNK(st.st_mode)) << shown + e;
    // The prefix grows with the depth, "data/" and then "data/sample/", so failures name a file by
    // its path within the package, as in data/sample/test-0.in.
    if (S_ISDIR(st.st_mode)) check_names(dir + "/" + e, shown + e + "/", files);
    else files.push_back(shown + e);
  }
}

// The test names of a data folder, each checked to be a pair of .in and .ans with LF lines.
std::set<std::string> pairs_in(const std::string& dir) {
  // Maps a test's name to a bit mask of the files found for it: 1 for .in, 2 for .ans, so a full
  // pair is 3.
  std::map<std::string, int> seen;
  for (const std::string& e : kitio::entries(dir)) {
    // The split is at the last dot: test-0.in gives "test-0" and ".in". With no dot, the extension
    // is empty and substr(0, npos) below keeps the whole name.
    std::size_t dot = e.rfind('.');
    std::string ext = dot == std::string::npos ? "" : e.substr(dot);
    EXPECT_TRUE(ext == ".in" || ext == ".ans") << dir << "/" << e << " is no test file";
    EXPECT_FALSE(is_dir(dir + "/" + e)) << dir << "/" << e;
    // Any extension but .in sets bit 2. That hides nothing, because a foreign extension has
    // already failed the check above.
    seen[e.substr(0, dot)] |= ext == ".in" ? 1 : 2;
    EXPECT_EQ(blackbox::read_file(dir + "/" + e).find("\r\n"), std::string::npos) << e << " has CR LF line ends";
  }
  std::set<std::string> names;
  for (const auto& [name, kinds] : seen) {
    // With test-0.in alone the mask is 1 and the check fails, yet the name is still returned, so
    // the caller's comparison of the sets goes on.
    EXPECT_EQ(kinds, 3) << dir << "/" << name << " is unpaired";
    names.insert(name);
  }
  return names;
}

// Builds one program of the package with g++ alone, as a judging host does; a Pascal one with
// Free Pascal. Empty when there is no Pascal compiler here.
std::string build(const std::string& program_dir, const std::string& out) {
  std::vector<std::string> pascal = kitio::entries(program_dir);
  // The folder counts as Pascal only when its single entry ends in .pas with something before it.
  // Otherwise the g++ path below is taken.
  if (pascal.size() == 1 && pascal[0].size() > 4 && pascal[0].substr(pascal[0].size() - 4) == ".pas") {
    if (!has("fpc")) return "";
    // -FE sends the compiler's output files to this folder beside the program, which keeps the
    // package folder as it was exported.
    std::string folder = out + ".fpc";
    mkdir(folder.c_str(), 0755);
    blackbox::Ran r = blackbox::run_command({"fpc", "-O2", "-FE" + folder, "-o" + out, program_dir + "/" + pascal[0]});
    // Free Pascal writes its messages to standard output, so r.out is shown here where the g++
    // checks show r.err.
    EXPECT_EQ(r.code, 0) << "fpc on " << program_dir << ":\n" << r.out;
    // EXPECT does not stop the test, so the path is returned even after a failed compile. Only an
    // empty result means that nothing was tried.
    return out;
  }
  // -Werror turns a single warning in an exported source into a failure, and -static needs the
  // static C and C++ libraries on the machine that runs the test.
  std::vector<std::string> argv = {"g++", "-std=c++17", "-O2", "-static", "-Wall", "-Wextra", "-Werror", "-o", out};
  // Only .cc and .cpp files go on the command line; a header is left to be included. The length is
  // tested first, since substr throws when its start lies past the end, as a wrapped size() - 4
  // would.
  for (const std::string& e : kitio::entries(program_dir))
    if (e.size() > 4 && (e.substr(e.size() - 3) == ".cc" || e.substr(e.size() - 4) == ".cpp"))
      argv.push_back(program_dir + "/" + e);
  blackbox::Ran r = blackbox::run_command(argv);
  EXPECT_EQ(r.code, 0) << "g++ on " << program_dir << ":\n" << r.err;
  // DOMjudge's own flags, with no warning either.
  argv = {"g++", "-Wall", "-O2", "-std=gnu++17", "-Werror", "-o", out + ".domjudge"};
  for (const std::string& e : kitio::entries(program_dir))
    if (e.size() > 4 && (e.substr(e.size() - 3) == ".cc" || e.substr(e.size() - 4) == ".cpp"))
      argv.push_back(program_dir + "/" + e);
  // This second program only has to compile. It gets its own name, so it does not overwrite the
  // static one, which is the one returned and run.
  r = blackbox::run_command(argv);
  EXPECT_EQ(r.code, 0) << "g++ -Wall -O2 -std=gnu++17 on " << program_dir << ":\n" << r.err;
  return out;
}

// The one program of a submission folder: a single source file.
std::string sole_source(const std::string& dir) {
  std::vector<std::string> e = kitio::entries(dir);
  EXPECT_EQ(e.size(), 1u) << dir;
  // The size check above does not stop the function, so an empty folder has to be caught before
  // e[0] is read.
  return e.empty() ? "" : e[0];
}

// Verdicts are read from exit codes, those of the problem package format: 42 accepts and 43
// rejects, for the output validator and the input validator alike. Any other code means that the
// validator itself did not reach a verdict.
TEST(KitExport, EachProblemIsAPackageThatJudgesBuildAndRun) {
  if (!has("g++")) GTEST_SKIP() << "no g++ to build the package's sources as a judge host would";
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.name);
    const std::string tests = source + "/" + p.tests;
    // A folder for each problem, so that programs, feedback and team output of one cannot be taken
    // for those of the next.
    blackbox::TempDir work;
    // The folders above the package are made.
    const std::string pkg = work.path + "/out/icpc/" + p.name;
    blackbox::Ran r = blackbox::run_command(
        {bin + "/kit", "export", "--format", "icpc", "--problem", p.name, "--tests", tests, "--out", pkg});
    // ASSERT leaves the whole test and not just this round: without a package the checks below
    // mean nothing, but the problems after this one are not tried either.
    ASSERT_EQ(r.code, 0) << r.err;
    // A successful export is silent on both streams.
    EXPECT_EQ(r.out + r.err, "");

    // The layout.
    std::vector<std::string> files;
    check_names(pkg, "", files);
    std::vector<std::string> top = kitio::entries(pkg);
    // The whole listing is compared, so an extra entry fails just as a missing one does. The
    // expected names are in alphabetical order.
    EXPECT_EQ(top, (std::vector<std::string>{"data", "domjudge-problem.ini", "input_validators", "output_validators",
                                             "problem.yaml", "problem_statement", "submissions"}));
    EXPECT_EQ(kitio::entries(pkg + "/data"), (std::vector<std::string>{"sample", "secret"}));
    // Two samples by default: the first two tests.
    std::set<std::string> samples = pairs_in(pkg + "/data/sample"), secret = pairs_in(pkg + "/data/secret");
    EXPECT_EQ(samples, (std::set<std::string>{"test-0", "test-1"}));
    // Ten bundled tests less the two samples. Adding a test to one problem breaks this count,
    // which is shared by all three.
    EXPECT_EQ(secret.size(), 8u);
    // A sample must not appear again among the secret tests.
    EXPECT_EQ(secret.count("test-0") + secret.count("test-1"), 0u);
    // The legacy format, with the time limit where DOMjudge reads it.
    std::string yaml = blackbox::read_file(pkg + "/problem.yaml");
    EXPECT_EQ(yaml.find("problem_format_version"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The same
    // idiom is used on the statement files and on the validator's message below.
    EXPECT_EQ(yaml.rfind("name: \"", 0), 0u) << yaml;
    // The newline before the key ties it to the start of a line, so the same word inside a value
    // does not count.
    EXPECT_NE(yaml.find("\nuuid: "), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("\nvalidation: custom\n"), std::string::npos) << yaml;
    // Matched as one run of text: the order of the two limits and their indentation matter too.
    EXPECT_NE(yaml.find("\nlimits:\n  memory: 256\n  output: 16\n"), std::string::npos) << yaml;
    EXPECT_EQ(blackbox::read_file(pkg + "/domjudge-problem.ini"), "timelimit = 1\n");
    EXPECT_EQ(kitio::entries(pkg + "/problem_statement"), (std::vector<std::string>{"problem.en.tex", "problem.html"}));
    EXPECT_EQ(blackbox::read_file(pkg + "/problem_statement/problem.en.tex").rfind("\\problemname{", 0), 0u);
    EXPECT_EQ(blackbox::read_file(pkg + "/problem_statement/problem.html").rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(kitio::entries(pkg + "/output_validators"), std::vector<std::string>{"kit_check"});
    EXPECT_EQ(kitio::entries(pkg + "/input_validators"), std::vector<std::string>{"kit_validate"});
    std::string accepted = sole_source(pkg + "/submissions/accepted");
    EXPECT_EQ(accepted, "kit_" + std::string(p.name) + ".cc");

    // Built as the judge host builds them.
    const std::string validator = build(pkg + "/output_validators/kit_check", work.path + "/validator");
    const std::string input_validator = build(pkg + "/input_validators/kit_validate", work.path + "/valid");
    const std::string solver = build(pkg + "/submissions/accepted", work.path + "/accepted");
    // Each problem has a bundled wrong contestant; meetgrid's is Pascal.
    EXPECT_EQ(kitio::entries(pkg + "/submissions/wrong_answer").size(), 1u);
    std::string wrong = build(pkg + "/submissions/wrong_answer", work.path + "/wrong");
    if (wrong.empty()) std::printf("%s: no fpc here, so the Pascal wrong submission is not run\n", p.name);
    mkdir((work.path + "/feedback").c_str(), 0755);

    // Added up over both groups, since a wrong program may still answer some tests correctly. Only
    // a total of zero is a failure.
    int wrong_rejected = 0;
    for (const char* group : {"sample", "secret"}) {
      // Making a std::string of the literal compares the text; two char pointers would be compared
      // by address.
      for (const std::string& t : group == std::string("sample") ? samples : secret) {
        const std::string base = pkg + "/data/" + group + "/" + t, in = base + ".in", ans = base + ".ans";
        // The team's output goes to the validator's standard input, while the input, the answer
        // and the feedback folder are its arguments. Every call shares that one folder, so
        // judgemessage.txt has to be read before the next call.
        auto judge = [&](const std::string& team_output) {
          return run_with_input(work.path, team_output, {validator, in, ans, work.path + "/feedback/"});
        };
        blackbox::Ran valid = run_with_input(work.path, in, {input_validator});
        EXPECT_EQ(valid.code, 42) << t << ": the input validator rejects it\n" << valid.out << valid.err;

        // Judged before any submission runs: if the reference itself is rejected, the fault lies
        // in the data or the validator and not in the solver.
        blackbox::Ran self = judge(ans);
        EXPECT_EQ(self.code, 42) << t << ": the answer does not pass as a team's output\n" << self.err;

        blackbox::Ran ran = run_with_input(work.path, in, {solver});
        EXPECT_EQ(ran.code, 0) << t << ran.err;
        // One file, team, holds each output in turn, so it must be rewritten before every call of
        // judge.
        blackbox::write_file(work.path + "/team", ran.out);
        blackbox::Ran verdict = judge(work.path + "/team");
        EXPECT_EQ(verdict.code, 42) << t << ": the accepted submission is rejected: "
                                    << blackbox::read_file(work.path + "/feedback/judgemessage.txt");

        if (!wrong.empty()) {
          ran = run_with_input(work.path, in, {wrong});
          EXPECT_EQ(ran.code, 0) << t << ran.err;
          blackbox::write_file(work.path + "/team", ran.out);
          verdict = judge(work.path + "/team");
          // Either verdict is fine on a single test. What must not happen is another code, such as
          // the 1 of a judge error, because the wrong submission has to fail by its answer and not
          // by upsetting the validator.
          EXPECT_TRUE(verdict.code == 42 || verdict.code == 43) << t << " " << verdict.code << verdict.err;
          // The comparison adds 1 for a rejection and 0 otherwise.
          wrong_rejected += verdict.code == 43;
        }

        // A team that prints garbage is wrong, with the kit's reason.
        blackbox::write_file(work.path + "/team", "#\n");
        verdict = judge(work.path + "/team");
        EXPECT_EQ(verdict.code, 43) << t;
        // The message has to quote the offending token, here "#" with its quotation marks.
        EXPECT_NE(blackbox::read_file(work.path + "/feedback/judgemessage.txt").find("\"#\""), std::string::npos);

        // As the kit's graders judge: an empty output is wrong whatever the answer, and an
        // empty line after the answer is no more of it.
        blackbox::write_file(work.path + "/team", "");
        EXPECT_EQ(judge(work.path + "/team").code, 43) << t;
        blackbox::write_file(work.path + "/team", blackbox::read_file(ans) + "\n");
        EXPECT_EQ(judge(work.path + "/team").code, 42) << t << ": " << blackbox::read_file(work.path + "/feedback/judgemessage.txt");
      }
    }
    if (!wrong.empty()) {
      EXPECT_GT(wrong_rejected, 0) << "the wrong submission passes every test";
    }
    // An input with a line past its end is no test.
    blackbox::write_file(work.path + "/bad.in", blackbox::read_file(pkg + "/data/sample/test-0.in") + "#\n");
    // The bare name is found because the program is run with work.path as its folder. The input
    // arrives on standard input, so the message starts with "stdin:" in place of a file name.
    blackbox::Ran invalid = run_with_input(work.path, "bad.in", {input_validator});
    EXPECT_EQ(invalid.code, 43);
    EXPECT_EQ(invalid.out.rfind("stdin:", 0), 0u) << invalid.out;

    // A broken answer is the judges' fault, never the team's.
    blackbox::write_file(work.path + "/broken.ans", "#\n");
    blackbox::write_file(work.path + "/team", "1\n");
    blackbox::Ran broken = run_with_input(
        work.path, "team", {validator, pkg + "/data/sample/test-0.in", "broken.ans", work.path + "/feedback/"});
    // The exit code is neither 42 nor 43, so the judge system does not count a bad reference
    // against the team, whatever the team printed.
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("judge error: "), std::string::npos) << broken.err;
  }
}

// The options are written as --name=value here, where the test above gives name and value as
// separate arguments. The samples are listed out of order, 3 before 0, and neither that nor their
// group may change a test's number.
TEST(KitExport, TheAnswersAndInputsAreTheKitsTestsWithLfLines) {
  blackbox::TempDir work;
  const std::string tests = source + "/examples/prodpow/tests", pkg = work.path + "/prodpow";
  ASSERT_EQ(blackbox::run_command({bin + "/kit", "export", "--format=icpc", "--problem=prodpow", "--tests=" + tests,
                                   "--out=" + pkg, "--samples=3,0"})
                .code,
            0);
  for (int t = 0; t < 10; ++t) {
    std::string group = t == 0 || t == 3 ? "sample" : "secret";
    std::string base = pkg + "/data/" + group + "/test-" + std::to_string(t);
    std::string want_in = blackbox::read_file(tests + "/" + std::to_string(t) + "/prodpow.in");
    std::string want_ans = blackbox::read_file(tests + "/" + std::to_string(t) + "/PRODPOW.OK");
    // Going through pointers edits both strings in place. Only the CR of each pair is erased, so
    // "1\r\n2 1\r\n" becomes "1\n2 1\n", and the loop ends when no pair is left.
    for (std::string* s : {&want_in, &want_ans})
      for (std::size_t at; (at = s->find("\r\n")) != std::string::npos;) s->erase(at, 1);
    EXPECT_EQ(blackbox::read_file(base + ".in"), want_in) << t;
    EXPECT_EQ(blackbox::read_file(base + ".ans"), want_ans) << t;
  }
}

// One refused command: the arguments after "kit export", the exit code and the whole of standard
// error. In the cases below, code 2 goes with the hint to --help, and code 1 with tests whose
// contents do not pass the kit's checks.
struct Refusal {
  std::vector<std::string> args;
  int code;
  std::string err;
};

TEST(KitExport, RefusalsLeaveNothingBehind) {
  blackbox::TempDir work;
  const std::string tests = source + "/examples/prodpow/tests";
  // A test whose reference answer the kit's checker cannot read.
  const std::string broken = work.path + "/broken";
  mkdir(broken.c_str(), 0755);
  for (const char* t : {"0", "1"}) {
    mkdir((broken + "/" + t).c_str(), 0755);
    blackbox::write_file(broken + "/" + t + "/prodpow.in", "2 1\n4\n");
    blackbox::write_file(broken + "/" + t + "/PRODPOW.OK", t == std::string("0") ? "1\r\n2 1\r\n" : "1\r\n2 x\r\n");
  }
  // A test whose input is outside the solver's domain: the values stand on the line of m and n.
  const std::string invalid = work.path + "/invalid";
  mkdir(invalid.c_str(), 0755);
  mkdir((invalid + "/0").c_str(), 0755);
  blackbox::write_file(invalid + "/0/prodpow.in", "2 1 4\n");
  blackbox::write_file(invalid + "/0/PRODPOW.OK", "1\r\n2 1\r\n");
  // A test whose input never ends.
  const std::string endless = work.path + "/endless";
  mkdir(endless.c_str(), 0755);
  mkdir((endless + "/0").c_str(), 0755);
  // Reading /dev/zero to its end would never finish, so the export has to refuse the link before
  // it reads the input.
  symlink("/dev/zero", (endless + "/0/prodpow.in").c_str());
  blackbox::write_file(endless + "/0/PRODPOW.OK", "1\r\n");
  mkdir((work.path + "/full").c_str(), 0755);
  // Used twice: full/keep is a file already in the way of --zip, and full a folder already in the
  // way of --out.
  blackbox::write_file(work.path + "/full/keep", "mine\n");
  // The table is built after the folders, because some of the expected messages contain their
  // temporary paths.
  const Refusal cases[] = {
      {{"--problem", "prodpow", "--tests", tests, "--out", "prodpow"}, 2,
       "kit export: --format is missing (icpc, icpc-2023-07 or cms)\n(see kit export --help)\n"},
      {{"--format", "polygon", "--problem", "prodpow", "--tests", tests, "--out", "prodpow"}, 2,
       "kit export: unknown format polygon (icpc, icpc-2023-07 or cms)\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests}, 2,
       "kit export: --out or --zip is missing: where the package goes\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--zip", "full/keep"}, 2,
       "kit export: full/keep exists already; give a new file\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "prodpow", "--license", "gpl"}, 2,
       "kit export: unknown license gpl (unknown, public domain, cc0, cc by, cc by-sa, educational or permission)\n"
       "(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "prodpow", "--license", "cc by"}, 2,
       "kit export: the license cc by needs --rights-owner, who holds the rights\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "prodpow", "--source", "a\tb"}, 2,
       "kit export: --source takes one line of text\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "titra", "--tests", tests, "--out", "titra"}, 2,
       "kit export: titra has no solver in the kit, so no accepted submission: the problems that can be exported "
       "are prodpow, meetgrid, agrum\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "Prod_Pow"}, 2,
       "kit export: the package folder's name must be the problem's short name, lower-case letters and digits only, "
       "not Prod_Pow\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "full"}, 2,
       "kit export: full exists already; give a new folder\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", broken, "--out", "prodpow", "--samples", "0,1"}, 2,
       "kit export: every test would be a sample: a package needs secret data\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", broken, "--out", "prodpow", "--samples", "7"}, 2,
       "kit export: no test 7 in " + broken + " to be a sample\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "prodpow", "--samples", "1,1"}, 2,
       "kit export: test 1 is named twice in --samples\n(see kit export --help)\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", broken, "--out", "prodpow"}, 1,
       "kit export: the reference answer " + broken + "/1/PRODPOW.OK does not pass the kit's checker: judge error: "
       "not a number in the reference: \"x\" at line 2, column 3\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", invalid, "--out", "prodpow"}, 1,
       "kit export: the input " + invalid + "/0/prodpow.in is not valid:\n  " + invalid +
           "/0/prodpow.in:1:5: a number after m and n\n  " + invalid +
           "/0/prodpow.in:2:1: the file ends after 0 of the n = 1 values\n"},
      {{"--format", "icpc", "--problem", "prodpow", "--tests", endless, "--out", "prodpow"}, 2,
       "kit export: " + endless + "/0/prodpow.in: is a link (as the test's input)\n(see kit export --help)\n"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> argv = {bin + "/kit", "export"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Run inside work.path, so the relative names given to --out and --zip would land where the
    // listing below can see them.
    blackbox::Ran r = blackbox::run_command(argv, work.path);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_EQ(r.err, c.err);
    // The exact listing shows that no package folder and no half-made file stays after a refusal.
    // A new folder of test data set up above has to be added here, in alphabetical order.
    EXPECT_EQ(kitio::entries(work.path), (std::vector<std::string>{"broken", "endless", "full", "invalid"})) << c.err;
    EXPECT_EQ(kitio::entries(work.path + "/full"), std::vector<std::string>{"keep"});
  }
}

}  // namespace

// kit check run the way each judge system runs a checker: its arguments, the team's output on
// standard input (icpc) or as a file, the feedback folder given with a trailing slash. Every
// case of the table goes through all three protocols, and each protocol's exit code, outputs
// and files are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "blackbox.h"

namespace {

using blackbox::run_with_input;

const std::string kit = std::string(KIT_BIN_DIR) + "/kit";

// malformed: wrong by its form (missing, empty, short, a bad token): testlib's presentation
// error. extra: a correct answer with text after it, wrong under icpc and testlib, whose
// default checkers read the whole output, and right under cms, which keeps the graders' rule.
enum Verdict { accepted, wrong, malformed, extra, judge_error };

struct Row {
  const char* name;
  const char* problem;
  const char* answer;  // nullptr: the judge answer is missing
  const char* output;  // nullptr: the team's output file is missing (icpc: nothing on standard input)
  Verdict verdict;
  const char* message;
};

const char* const no_output_file = "the program wrote no output: No such file or directory";
const char* const empty = "the output has no number: it ends at line 1, column 1";

const Row rows[] = {
    {"prodpow accepted, LF against CR LF", "prodpow", "1\r\n2 1\r\n", "1\n2 1\n", accepted, "correct"},
    {"prodpow wrong pair", "prodpow", "1\r\n2 1\r\n", "1\r\n2 2\r\n", wrong,
     "pair 1 differs: the reference has (2, 1) at line 2, column 1; the output has (2, 2) at line 2, column 1"},
    {"prodpow 257 is no 1", "prodpow", "1\r\n2 1\r\n", "257\r\n2 1\r\n", wrong,
     "the leading numbers differ: the reference has 1 (line 1, column 1), the output has 257 (line 1, column 1)"},
    // Short, but wrong before it ends: a wrong answer, not a short one.
    {"prodpow short and wrong", "prodpow", "1\r\n2 1\r\n", "0\r\n", wrong,
     "the leading numbers differ: the reference has 1 (line 1, column 1), the output has 0 (line 1, column 1)"},
    {"prodpow truncated", "prodpow", "1\r\n2 1\r\n3 1\r\n", "1\n2 1\n", malformed,
     "pair 2 is missing: the reference has (3, 1) at line 3, column 1; the output ends at line 3, column 1"},
    {"prodpow truncated inside a pair", "prodpow", "1\r\n2 1\r\n", "1\n2", malformed,
     "pair 1 differs: the reference has (2, 1) at line 2, column 1; the output has (2, 0) at line 2, column 1"},
    {"prodpow output missing", "prodpow", "0\r\n", nullptr, malformed, no_output_file},
    {"prodpow empty output against 0", "prodpow", "0\r\n", "", malformed, empty},
    {"prodpow blank output against 0", "prodpow", "0\r\n", "\r\n \t\r\n\x1a" "5\r\n", malformed,
     "the output has no number: it ends at line 3, column 1"},
    {"prodpow 0x1A first against 0", "prodpow", "0\r\n", "\x1a" "0\r\n", malformed, empty},
    // A print loop's last empty line is no pair, in the output as in the answer.
    {"prodpow empty last line", "prodpow", "1\r\n2 1\r\n", "1\n2 1\n\n", accepted, "correct"},
    {"prodpow empty answer", "prodpow", "", "0\r\n", judge_error,
     "judge error: the reference has no number: it ends at line 1, column 1"},
    {"prodpow empty answer, empty output", "prodpow", "", "", judge_error,
     "judge error: the reference has no number: it ends at line 1, column 1"},
    {"prodpow malformed output", "prodpow", "1\r\n2 1\r\n", "1\r\n2 x\r\n", malformed,
     "not a number in the output: \"x\" at line 2, column 3"},
    {"prodpow malformed answer", "prodpow", "1\r\n2 1x\r\n", "1\r\n2 1\r\n", judge_error,
     "judge error: not a number in the reference: \"1x\" at line 2, column 3"},
    // The classic grader calls this wrong, as the leading numbers differ before the bad token.
    {"prodpow malformed answer behind differing leads", "prodpow", "1\r\n2 x\r\n", "0\r\n", judge_error,
     "judge error: not a number in the reference: \"x\" at line 2, column 3"},
    {"prodpow answer missing", "prodpow", nullptr, "0\r\n", judge_error,
     "judge error: cannot read the judge answer ans: No such file or directory"},
    // titra's first number decides under every protocol, as its grader has it.
    {"titra accepted", "titra", "7\r\n", "\r\n +7 8\r\n", accepted, "correct"},
    {"titra 263 is no 7", "titra", "7\r\n", "263\r\n", wrong,
     "the numbers differ: the reference has 7 (line 1, column 1), the output has 263 (line 1, column 1)"},
    {"titra empty output against 0", "titra", "0\r\n", "", malformed, empty},
    {"titra blank answer", "titra", " \r\n\x1a" "0", "0\r\n", judge_error,
     "judge error: the reference has no number: it ends at line 2, column 1"},
    {"titra malformed answer", "titra", "7.0\r\n", "7\r\n", judge_error,
     "judge error: not a number in the reference: \"7.0\" at line 1, column 1"},
    {"meetgrid accepted", "meetgrid", "3 2 2\r\n", "3\n2\n2\n", accepted, "correct"},
    {"meetgrid wrong", "meetgrid", "3 2 2\r\n", "3 2 1\n", wrong,
     "the columns differ: the reference has 2 (line 1, column 5), the output has 1 (line 1, column 5)"},
    {"meetgrid short output", "meetgrid", "3 2 2\r\n", "3 2\n", malformed,
     "the output has no column: it ends at line 2, column 1"},
    {"meetgrid empty output", "meetgrid", "3 2 2\r\n", "", malformed,
     "the output has no step count: it ends at line 1, column 1"},
    {"meetgrid malformed output", "meetgrid", "3 2 2\r\n", "3 2 2x\n", malformed,
     "not a number in the output: \"2x\" at line 1, column 5"},
    {"meetgrid extra token", "meetgrid", "3 2 2\r\n", "2 1 2 garbage\n", wrong,
     "the step counts differ: the reference has 3 (line 1, column 1), the output has 2 (line 1, column 1)"},
    {"meetgrid right with an extra token", "meetgrid", "3 2 2\r\n", "3 2 2 garbage\n", extra,
     "text after the answer: \"garbage\" at line 1, column 7 (byte 6)"},
    {"meetgrid right with an extra line", "meetgrid", "3 2 2\r\n", "3 2 2\r\n\r\n0\r\n", extra,
     "text after the answer: \"0\" at line 3, column 1 (byte 9)"},
    {"meetgrid right, blanks after it", "meetgrid", "3 2 2\r\n", "3 2 2 \r\n\r\n\x1a" "junk", accepted, "correct"},
    {"meetgrid short answer", "meetgrid", "3 2\r\n", "3 2 2\r\n", judge_error,
     "judge error: the reference has no column: it ends at line 2, column 1"},
    {"agrum within 0.001", "agrum", "2.500\r\n", "2.5004\n", accepted, "correct"},
    {"agrum off by 0.002", "agrum", "2.500\r\n", "2.502\n", wrong,
     "the numbers differ by 0.002, more than 0.001: the reference has \"2.500\" (line 1, column 1), the output has "
     "\"2.502\" (line 1, column 1)"},
    {"agrum malformed output", "agrum", "2.500\r\n", "2,5\n", malformed,
     "not a decimal number in the output: \"2,5\" at line 1, column 1"},
    {"agrum empty output", "agrum", "2.500\r\n", "\n", malformed, "the output has no number: it ends at line 2, column 1"},
    {"agrum right with an extra token", "agrum", "2.500\r\n", "2.500 xyz\n", extra,
     "text after the answer: \"xyz\" at line 1, column 7 (byte 6)"},
    {"agrum malformed answer", "agrum", "2.5x\r\n", "2.5\n", judge_error,
     "judge error: not a decimal number in the reference: \"2.5x\" at line 1, column 1"},
    {"agrum empty answer", "agrum", "\r\n", "2.5\n", judge_error,
     "judge error: the reference has no number: it ends at line 2, column 1"},
};

// The judge's folder for one call: the input, the answer, the output and a feedback folder.
struct JudgeFolder {
  explicit JudgeFolder(const Row& r) {
    blackbox::write_file(dir.path + "/in", "the input is not read\n");
    if (r.answer) blackbox::write_file(dir.path + "/ans", r.answer);
    if (r.output) blackbox::write_file(dir.path + "/out", r.output);
    mkdir((dir.path + "/feedback").c_str(), 0755);
  }
  blackbox::TempDir dir;
};

std::string file_or_none(const std::string& path) {
  bool ok = false;
  std::string text = blackbox::read_file(path, &ok);
  return ok ? text : "(no file)";
}

TEST(KitCheck, IcpcProtocol) {
  for (const Row& r : rows) {
    JudgeFolder s(r);
    blackbox::Ran ran = run_with_input(s.dir.path, r.output ? "out" : "/dev/null",
                                       {kit, "check", r.problem, "--protocol", "icpc", "in", "ans", "feedback/"});
    int code = r.verdict == accepted ? 42 : r.verdict == judge_error ? 1 : 43;
    EXPECT_EQ(ran.code, code) << r.name << "\n" << ran.err;
    // No output file is an empty standard input here.
    std::string message = r.output || r.verdict == judge_error ? r.message : empty;
    EXPECT_EQ(file_or_none(s.dir.path + "/feedback/judgemessage.txt"), message + "\n") << r.name;
    EXPECT_EQ(ran.out, "") << r.name;
    EXPECT_EQ(ran.err, r.verdict == judge_error ? message + "\n" : "") << r.name;
  }
}

// The first line of standard error is what the contestant sees: CMS's own words alone.
TEST(KitCheck, CmsProtocol) {
  for (const Row& r : rows) {
    JudgeFolder s(r);
    blackbox::Ran ran = blackbox::run_command({kit, "check", r.problem, "--protocol", "cms", "in", "ans", "out"},
                                              s.dir.path);
    bool right = r.verdict == accepted || r.verdict == extra;
    EXPECT_EQ(ran.code, r.verdict == judge_error ? 1 : 0) << r.name << "\n" << ran.err;
    EXPECT_EQ(ran.out, r.verdict == judge_error ? "" : right ? "1.0\n" : "0.0\n") << r.name;
    std::string err = r.verdict == judge_error ? std::string(r.message) + "\n"
                      : right                  ? "translate:success\n"
                                               : "translate:wrong\nADMIN_MESSAGE: " + std::string(r.message) + "\n";
    EXPECT_EQ(ran.err, err) << r.name;
  }
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

TEST(KitCheck, TestlibProtocol) {
  for (const Row& r : rows) {
    for (const char* result : {"", "result", "result -appes"}) {
      JudgeFolder s(r);
      // The contestant's output comes before the answer here.
      std::vector<std::string> argv = {kit, "check", r.problem, "--protocol", "testlib", "in", "out", "ans"};
      if (*result) argv.push_back("result");
      bool xml = std::string(result).find("-appes") != std::string::npos;
      if (xml) argv.push_back("-appes");
      blackbox::Ran ran = blackbox::run_command(argv, s.dir.path);
      const struct {
        int code;
        const char* outcome;
      } want[] = {{0, "accepted"}, {1, "wrong-answer"}, {2, "presentation-error"}, {2, "presentation-error"},
                  {3, "fail"}};
      EXPECT_EQ(ran.code, want[r.verdict].code) << r.name << " " << result << "\n" << ran.err;
      EXPECT_EQ(ran.out, "") << r.name;
      EXPECT_EQ(ran.err, std::string(r.message) + "\n") << r.name;
      std::string file = !*result ? "(no file)"
                         : xml    ? "<?xml version=\"1.0\" encoding=\"windows-1251\"?><result outcome = \"" +
                                     std::string(want[r.verdict].outcome) + "\">" + xml_escaped(r.message) +
                                     "</result>\n"
                                  : std::string(r.message) + "\n";
      EXPECT_EQ(file_or_none(s.dir.path + "/result"), file) << r.name << " " << result;
    }
  }
}

// An answer with text after it is the judges' fault where the whole output is read, and
// passes under cms, where the graders' rule stands.
TEST(KitCheck, AnswerWithTextAfterItIsAJudgeErrorWhereTheWholeIsRead) {
  blackbox::TempDir dir;
  blackbox::write_file(dir.path + "/ans", "3 2 2\r\n9\r\n");
  blackbox::write_file(dir.path + "/out", "3 2 2\n");
  mkdir((dir.path + "/fb").c_str(), 0755);
  const char* const why = "judge error: the judge answer holds more than its answer: \"9\" at line 2, column 1 (byte 7)\n";
  blackbox::Ran icpc = run_with_input(dir.path, "out", {kit, "check", "meetgrid", "--protocol", "icpc", "in", "ans", "fb/"});
  EXPECT_EQ(icpc.code, 1);
  EXPECT_EQ(icpc.err, why);
  blackbox::Ran testlib =
      blackbox::run_command({kit, "check", "meetgrid", "--protocol", "testlib", "in", "out", "ans"}, dir.path);
  EXPECT_EQ(testlib.code, 3);
  EXPECT_EQ(testlib.err, why);
  blackbox::Ran cms = blackbox::run_command({kit, "check", "meetgrid", "--protocol", "cms", "in", "ans", "out"}, dir.path);
  EXPECT_EQ(cms.code, 0);
  EXPECT_EQ(cms.out, "1.0\n");
}

// A judge may pipe the output in rather than give a file: it is read once, into memory.
TEST(KitCheck, IcpcOutputThroughAPipe) {
  const struct {
    const char* answer;
    const char* output;
    int code;
    const char* message;
  } pipes[] = {
      {"1\r\n2 1\r\n", "1\n2 1\n", 42, "correct\n"},
      {"1\r\n2 1\r\n", "1\n2 2\n", 43,
       "pair 1 differs: the reference has (2, 1) at line 2, column 1; the output has (2, 2) at line 2, column 1\n"},
      {"0\r\n", "  \n", 43, "the output has no number: it ends at line 2, column 1\n"},
  };
  for (const auto& p : pipes) {
    blackbox::TempDir dir;
    blackbox::write_file(dir.path + "/ans", p.answer);
    blackbox::write_file(dir.path + "/out", p.output);
    mkdir((dir.path + "/fb").c_str(), 0755);
    blackbox::Ran ran = blackbox::run_command(
        {"/bin/sh", "-c", "cat out | \"$0\" check prodpow --protocol icpc in ans fb/", kit}, dir.path);
    EXPECT_EQ(ran.code, p.code) << p.output << ran.err;
    EXPECT_EQ(blackbox::read_file(dir.path + "/fb/judgemessage.txt"), p.message);
  }
}

struct Misuse {
  std::vector<std::string> args;
  int code;
  const char* err;
};

TEST(KitCheck, BadUseIsAJudgeErrorOfTheProtocol) {
  blackbox::TempDir dir;
  blackbox::write_file(dir.path + "/ans", "0\r\n");
  blackbox::write_file(dir.path + "/out", "0\r\n");
  const Misuse cases[] = {
      {{"prodpow", "--protocol", "icpc", "in", "ans"}, 1,
       "kit check: usage: kit check PROBLEM --protocol icpc INPUT JUDGE_ANSWER FEEDBACK_DIR [FLAGS...] < OUTPUT\n"},
      {{"prodpow", "--protocol", "cms", "in", "ans"}, 1,
       "kit check: usage: kit check PROBLEM --protocol cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n"},
      // 2 would be a presentation error under testlib.
      {{"prodpow", "--protocol", "testlib", "in", "out"}, 3,
       "kit check: usage: kit check PROBLEM --protocol testlib INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]\n"},
      {{"prodpow", "--protocol", "testlib", "in", "out", "ans", "res", "-xml"}, 3,
       "kit check: usage: kit check PROBLEM --protocol testlib INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]\n"},
      {{"nosuch", "--protocol", "testlib", "in", "out", "ans"}, 3,
       "kit check: unknown problem nosuch (prodpow, titra, meetgrid, agrum)\n"},
      {{"prodpow", "--protocol", "domjudge", "in", "ans", "fb/"}, 2,
       "kit check: unknown protocol domjudge (icpc, cms or testlib)\n(see kit check --help)\n"},
      {{"prodpow", "in", "ans", "fb/"}, 2, "kit check: --protocol is missing\n(see kit check --help)\n"},
      // Asked for the reason and unable to give it: the judges must hear of it.
      {{"prodpow", "--protocol", "icpc", "in", "ans", "nofolder/"}, 1,
       "kit check: cannot write nofolder/judgemessage.txt: No such file or directory\n"},
  };
  for (const Misuse& m : cases) {
    std::vector<std::string> argv = {kit, "check"};
    argv.insert(argv.end(), m.args.begin(), m.args.end());
    blackbox::Ran ran = run_with_input(dir.path, "out", argv);
    EXPECT_EQ(ran.code, m.code) << m.args[0] << " " << m.args[2];
    EXPECT_EQ(ran.err, m.err);
    EXPECT_EQ(ran.out, "");
  }
}

// The feedback folder's trailing slash is the judges' habit, not a need; extra flags pass.
TEST(KitCheck, IcpcFeedbackFolderWithoutSlashAndFlags) {
  blackbox::TempDir dir;
  blackbox::write_file(dir.path + "/ans", "1\r\n2 1\r\n");
  blackbox::write_file(dir.path + "/out", "1\r\n2 1\r\n");
  mkdir((dir.path + "/fb").c_str(), 0755);
  blackbox::Ran ran = run_with_input(
      dir.path, "out", {kit, "check", "prodpow", "--protocol", "icpc", "in", "ans", "fb", "case_sensitive"});
  EXPECT_EQ(ran.code, 42) << ran.err;
  EXPECT_EQ(blackbox::read_file(dir.path + "/fb/judgemessage.txt"), "correct\n");
}

}  // namespace

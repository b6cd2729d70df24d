#include "check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "compare.h"

namespace kit {

namespace {

std::string error_text(int e) { return std::strerror(e); }

using grader::not_a_number;
using grader::stopped_at;

Judgement judge_error(const std::string& text) { return {Verdict::judge_error, "judge error: " + text}; }
Judgement malformed(const std::string& text) { return {Verdict::wrong, text, true}; }

// The tokens of a text as the graders' reader finds them, up to its end or a 0x1A.
std::vector<std::string> tokens_of(const std::string& text) {
  kitio::Bytes bytes(text.data(), text.size());
  kitio::Scanner in(bytes);
  std::vector<std::string> tokens;
  for (std::string t; !(t = grader::token(in)).empty();) tokens.push_back(t);
  return tokens;
}

// Two tokens that read as the same number are the same ("+7" and "7"); others by their bytes.
bool same_token(const std::string& a, const std::string& b) {
  int32_t x = 0, y = 0;
  if (kitio::parse_number(a, x) && kitio::parse_number(b, y)) return x == y;
  return a == b;
}

// What stands after an answer read whole: empty when only blanks and line ends follow it,
// else the text there and where it begins, by line and column from 1 (and the byte from 0).
std::string text_after(kitio::Scanner& in) {
  if (grader::only_blanks_left(in)) return "";
  const std::string extra = grader::token(in);
  return "\"" + kitio::printable(extra) + "\" at line " + std::to_string(in.token_line()) + ", column " +
         std::to_string(in.token_column()) + " (byte " + std::to_string(in.token_offset()) + ")";
}

// A correct answer read whole: anything after it makes it wrong.
Judgement after_answer(kitio::Scanner& out) {
  std::string extra = text_after(out);
  if (extra.empty()) return {Verdict::accepted, "correct"};
  return malformed("text after the answer: " + extra);
}

// A token of the answer's own kind: a whole number, or for a decimal answer an optional sign,
// digits and a fraction after a point.
bool well_formed(const std::string& t, bool decimal) {
  int32_t v = 0;
  if (!decimal) return kitio::parse_number(t, v);
  std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  for (bool point = false; i < t.size(); ++i) {
    if (t[i] == '.' && !point) point = true;
    else if (t[i] >= '0' && t[i] <= '9') ++digits;
    else return false;
  }
  return digits > 0;
}

// Whether a wrong output is wrong by its form: it stops short of the reference while all it
// holds agrees with the reference's beginning, or a token where the reference has one is not
// of the answer's kind. An output that is wrong in a value is a wrong answer, not a short one.
bool wrong_form(const std::string& answer, const std::string& output, bool decimal) {
  std::vector<std::string> want = tokens_of(answer), got = tokens_of(output);
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (!well_formed(got[i], decimal)) return true;
  if (got.size() >= want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same_token(want[i], got[i])) return false;
  return true;
}

Judgement compare_output(Checker checker, const std::string& answer, const std::string& output) {
  kitio::Bytes ref_bytes(answer.data(), answer.size()), out_bytes(output.data(), output.size());
  kitio::Scanner ref(ref_bytes), out(out_bytes);
  std::string why;
  try {
    if (!checker.compare(ref, out, &why)) return {Verdict::wrong, why, wrong_form(answer, output, checker.decimal)};
    return checker.whole_answer ? after_answer(out) : Judgement{Verdict::accepted, "correct"};
  } catch (const grader::Stop& s) {
    if (s.error != kitio::err_bad_number)
      return judge_error("the comparison stopped with error " + std::to_string(s.error));
    // Only a token of the output's own makes the answer wrong.
    if (stopped_at(out)) return malformed(not_a_number(out, "output"));
    return judge_error(why.empty() ? not_a_number(ref, "reference") : why);
  }
}

// The judge's answer checked as the judge systems require it: every token of it that the
// comparison reads is a number, and it passes as its own output. Empty when it is sound.
std::string answer_fault(Checker checker, const std::string& answer) {
  kitio::Bytes a(answer.data(), answer.size()), b(answer.data(), answer.size());
  kitio::Scanner ref(a), self(b);
  std::string why;
  try {
    if (!checker.compare(ref, self, &why)) return "the judge answer does not pass as its own output: " + why;
    std::string extra = checker.whole_answer ? text_after(self) : "";
    if (!extra.empty()) return "the judge answer holds more than its answer: " + extra;
  } catch (const grader::Stop&) {
    // A comparison that finds the answer broken says why; a bad token is said here.
    if (!why.empty()) return why;
    return not_a_number(stopped_at(ref) ? ref : self, "reference");
  }
  return "";
}

bool write_all(int fd, const std::string& text) {
  kitio::Out out(fd);
  out.put(text);
  return out.flush();
}

// Writes `text` into the file `path`, created or emptied.
bool write_file(const std::string& path, const std::string& text, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + error_text(errno);
    return false;
  }
  kitio::Out out(fd);
  out.put(text);
  if (!out.close()) {
    error = "cannot write " + path + ": " + error_text(out.error());
    return false;
  }
  return true;
}

int usage(Protocol p, const std::string& program, const char* form) {
  write_all(2, program + ": usage: " + program + " " + form + "\n");
  return judge_error_status(p);
}

int icpc(Checker checker, const std::string& program, const std::vector<std::string>& args) {
  if (args.size() < 3) return usage(Protocol::icpc, program, "INPUT JUDGE_ANSWER FEEDBACK_DIR [FLAGS...] < OUTPUT");
  Judgement j = judge(checker, args[1], 0, 0);
  // The judges give the folder with a trailing slash; a folder given without one is the same.
  std::string dir = args[2];
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string error;
  bool written = write_file(dir + "judgemessage.txt", j.message + "\n", error);
  if (j.verdict == Verdict::judge_error) {
    write_all(2, j.message + "\n");
    return judge_error_status(Protocol::icpc);
  }
  // The reason was asked for and cannot be given: the judges must hear of it.
  if (!written) {
    write_all(2, program + ": " + error + "\n");
    return judge_error_status(Protocol::icpc);
  }
  return j.verdict == Verdict::accepted ? 42 : 43;
}

// The contestant sees the first line of standard error: CMS's own words for the outcome,
// never the reason, which may show the reference. The reason goes to the administrators.
int cms(Checker checker, const std::string& program, const std::vector<std::string>& args) {
  if (args.size() != 3) return usage(Protocol::cms, program, "INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT");
  kitio::Fd fd(kitio::open_path(args[2]));
  int e = errno;
  checker.whole_answer = false;
  Judgement j = judge(checker, args[1], fd.get(), e);
  fd.reset();
  if (j.verdict == Verdict::judge_error) {
    write_all(2, j.message + "\n");
    return judge_error_status(Protocol::cms);
  }
  bool right = j.verdict == Verdict::accepted;
  if (!write_all(1, right ? "1.0\n" : "0.0\n")) {
    write_all(2, program + ": cannot write the outcome: " + error_text(errno) + "\n");
    return judge_error_status(Protocol::cms);
  }
  write_all(2, right ? "translate:success\n" : "translate:wrong\nADMIN_MESSAGE: " + j.message + "\n");
  return 0;
}

// testlib's exit codes and the outcome names of its XML result.
struct TestlibOutcome {
  int status;
  const char* name;
};

TestlibOutcome testlib_outcome(const Judgement& j) {
  if (j.verdict == Verdict::accepted) return {0, "accepted"};
  if (j.verdict == Verdict::judge_error) return {3, "fail"};
  return j.malformed ? TestlibOutcome{2, "presentation-error"} : TestlibOutcome{1, "wrong-answer"};
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : kitio::printable(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string testlib_xml(const TestlibOutcome& o, const std::string& message) {
  return std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><result outcome = \"") + o.name + "\">" +
         xml_escaped(message) + "</result>\n";
}

int testlib(Checker checker, const std::string& program, const std::vector<std::string>& args) {
  bool xml = args.size() == 5 && args[4] == "-appes";
  if (args.size() != 3 && args.size() != 4 && !xml)
    return usage(Protocol::testlib, program, "INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]");
  kitio::Fd fd(kitio::open_path(args[1]));
  int e = errno;
  Judgement j = judge(checker, args[2], fd.get(), e);
  fd.reset();
  write_all(2, j.message + "\n");
  TestlibOutcome o = testlib_outcome(j);
  std::string error;
  if (args.size() >= 4 && !write_file(args[3], xml ? testlib_xml(o, j.message) : j.message + "\n", error)) {
    write_all(2, program + ": " + error + "\n");
    return judge_error_status(Protocol::testlib);
  }
  return o.status;
}

}  // namespace

Judgement judge(Checker checker, const std::string& answer_path, int output_fd, int output_errno) {
  // The judge's answer first, whole: nothing about the output counts before it is known good.
  kitio::Fd fd(kitio::open_path(answer_path));
  if (!fd) return judge_error("cannot read the judge answer " + answer_path + ": " + error_text(errno));
  std::string answer;
  int read_error = kitio::read_rest(fd.get(), answer);
  fd.reset();
  if (read_error) return judge_error("cannot read the judge answer " + answer_path + ": " + error_text(read_error));
  std::string fault = answer_fault(checker, answer);
  if (!fault.empty()) return judge_error(fault);

  if (output_fd < 0) return malformed("the program wrote no output: " + error_text(output_errno));
  // Read once, from where it stands, as the graders read it: a file or a pipe alike.
  std::string output;
  if (int e = kitio::read_rest(output_fd, output)) return judge_error("cannot read the output: " + error_text(e));
  return compare_output(checker, answer, output);
}

bool find_protocol(const std::string& name, Protocol& p) {
  if (name == "icpc") p = Protocol::icpc;
  else if (name == "cms") p = Protocol::cms;
  else if (name == "testlib") p = Protocol::testlib;
  else return false;
  return true;
}

int judge_error_status(Protocol p) { return p == Protocol::testlib ? 3 : 1; }

int run_check(Protocol p, Checker checker, const std::string& program, const std::vector<std::string>& args) {
  switch (p) {
    case Protocol::icpc: return icpc(checker, program, args);
    case Protocol::cms: return cms(checker, program, args);
    case Protocol::testlib: return testlib(checker, program, args);
  }
  return judge_error_status(p);
}

}  // namespace kit

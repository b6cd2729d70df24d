#include "judge/default_validator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kit::icpc {

namespace {

const char kUsage[] =
    "Usage: default_validator input_file answer_file feedback_dir [case_sensitive] [space_change_sensitive] "
    "[float_absolute_tolerance E] [float_relative_tolerance E] [float_tolerance E]\n";

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A tolerance word's number: all of `word`, not NaN. Below 0 is kept as -1, unset.
bool tolerance(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size() || std::isnan(v)) return false;
  out = v < 0 ? -1 : v;
  return true;
}

// One side of the comparison: a position in its text and the line it is on (from 1).
struct Cursor {
  const std::string& text;
  std::size_t pos = 0;
  long line = 1;

  // The byte at the position, -1 at the end.
  int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
  void advance() {
    if (text[pos] == '\n') ++line;
    ++pos;
  }
  void skip_space() {
    while (is_space(peek())) advance();
  }
  // The token at the position (empty at the end), the position moved past it.
  std::string_view token() {
    const std::size_t start = pos;
    while (peek() != -1 && !is_space(peek())) ++pos;
    return std::string_view(text).substr(start, pos - start);
  }
};

// `s` as a message shows it: over 35 bytes, its first 30 and "...".
std::string shown(std::string_view s) {
  return s.size() > 35 ? std::string(s.substr(0, 30)) + "..." : std::string(s);
}

// A shared prefix as a mismatch shows it: over 20 bytes, its first 15 and "...".
std::string shown_prefix(std::string_view s) {
  return s.size() > 20 ? std::string(s.substr(0, 15)) + "..." : std::string(s);
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool same_byte(char a, char b, bool case_sensitive) {
  return a == b || (!case_sensitive && lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b)));
}

// How many leading bytes `a` and `b` have alike.
std::size_t shared_prefix(std::string_view a, std::string_view b, bool case_sensitive) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && same_byte(a[n], b[n], case_sensitive)) ++n;
  return n;
}

bool same_token(std::string_view a, std::string_view b, bool case_sensitive) {
  return a.size() == b.size() && shared_prefix(a, b, case_sensitive) == a.size();
}

// `s` as a finite number, when sscanf's %lf takes all of it.
bool as_float(std::string_view s, double& out) {
  const std::string z(s);
  int used = -1;
  if (std::sscanf(z.c_str(), "%lf%n", &out, &used) != 1) return false;
  return used == static_cast<int>(z.size()) && std::isfinite(out);
}

std::string sci(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%le", v);
  return buf;
}

// The comparison of one answer with one output: the two cursors and the first failure.
class Comparison {
 public:
  Comparison(const std::string& answer, const std::string& output, const ValidatorFlags& f)
      : judge_{answer}, user_{output}, f_(f) {}

  Judgement run() {
    while (!failed_ && step()) {
    }
    if (!failed_) trailing();
    return result_;
  }

 private:
  Cursor judge_, user_;
  const ValidatorFlags& f_;
  bool failed_ = false;
  long tokens_ = 0;
  Judgement result_{true, "", -1, -1};

  bool float_mode() const { return f_.float_abs >= 0 || f_.float_rel >= 0; }

  // A failure at the answer's byte `at_judge` and the output's byte `at_user`.
  void fail(std::size_t at_judge, std::size_t at_user, const std::string& why) {
    failed_ = true;
    result_.accepted = false;
    result_.answer_byte = static_cast<long long>(at_judge);
    result_.output_byte = static_cast<long long>(at_user);
    result_.message = "Wrong answer on line " + std::to_string(user_.line) + " of output (corresponding to line " +
                      std::to_string(judge_.line) + " in answer file)\n" + why + "\n";
  }

  // The whitespace before the next tokens: matched byte for byte, or skipped on both sides.
  void spaces() {
    if (!f_.space_change_sensitive) {
      judge_.skip_space();
      user_.skip_space();
      return;
    }
    while (!failed_ && (is_space(judge_.peek()) || is_space(user_.peek()))) {
      const int j = judge_.peek(), u = user_.peek();
      if (is_space(j) && u != j) {
        fail(judge_.pos, user_.pos,
             "Space change error: got " + std::to_string(u) + " expected " + std::to_string(j));
      } else if (!is_space(j)) {
        fail(judge_.pos, user_.pos, "Space change error: judge out of space, got " + std::to_string(u) + " from user");
      } else {
        judge_.advance();
        user_.advance();
      }
    }
  }

  // One pair of tokens; false at the answer's end.
  bool step() {
    spaces();
    if (failed_) return false;
    const std::size_t at_judge = judge_.pos, at_user = user_.pos;
    const std::string_view j = judge_.token();
    if (j.empty()) return false;
    const std::string_view u = user_.token();
    if (u.empty()) {
      user_eof(at_judge, j);
      return false;
    }
    ++tokens_;
    compare(at_judge, at_user, j, u);
    return true;
  }

  void user_eof(std::size_t at_judge, std::string_view j) {
    std::string why = "User EOF while judge had more output";
    if (tokens_ == 0)
      why += user_.text.empty() ? "; user output was empty." : "; user output contained only whitespace.";
    fail(at_judge, user_.pos, why + "\n(Next judge token: " + shown(j) + ")");
  }

  void compare(std::size_t at_judge, std::size_t at_user, std::string_view j, std::string_view u) {
    double jv = 0;
    if (float_mode() && as_float(j, jv)) {
      compare_floats(at_judge, at_user, j, u, jv);
    } else if (!same_token(j, u, f_.case_sensitive)) {
      const std::size_t p = shared_prefix(j, u, f_.case_sensitive);
      fail(at_judge, at_user,
           "String tokens mismatch\nJudge: \"" + shown_prefix(j.substr(0, p)) + shown(j.substr(p)) + "\"\nUser: \"" +
               shown_prefix(u.substr(0, p)) + shown(u.substr(p)) + "\"");
    }
  }

  void compare_floats(std::size_t at_judge, std::size_t at_user, std::string_view j, std::string_view u, double jv) {
    double uv = 0;
    if (!as_float(u, uv)) {
      fail(at_judge, at_user, "Expected float, got: " + shown(u));
      return;
    }
    const double abs_err = std::fabs(jv - uv);
    if (abs_err <= f_.float_abs || abs_err <= f_.float_rel * std::fabs(jv)) return;
    const std::string rel_tolerance = " (rel tolerance " + sci(f_.float_rel) + ")";
    const std::string rel = jv == 0 ? "Relative error: undefined, judge value is 0" + rel_tolerance
                                    : "Relative error: " + sci(abs_err / std::fabs(jv)) + rel_tolerance;
    fail(at_judge, at_user,
         "Too large difference.\n Judge: " + shown(j) + "\n User:  " + shown(u) + "\n Absolute error: " + sci(abs_err) +
             " (abs tolerance " + sci(f_.float_abs) + ")\n " + rel);
  }

  // After the answer's last token: the output may hold whitespace alone (none with
  // space_change_sensitive, which spaces() has seen to).
  void trailing() {
    user_.skip_space();
    const std::size_t at_user = user_.pos;
    const std::string_view u = user_.token();
    if (!u.empty()) fail(judge_.pos, at_user, "Trailing output:\n" + shown(u));
  }
};

}  // namespace

bool parse_validator_flags(const std::vector<std::string>& words, ValidatorFlags& f, std::string& usage) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "case_sensitive") {
      f.case_sensitive = true;
    } else if (w == "space_change_sensitive") {
      f.space_change_sensitive = true;
    } else if (w == "float_absolute_tolerance" || w == "float_relative_tolerance" || w == "float_tolerance") {
      double e = 0;
      if (i + 1 >= words.size() || !tolerance(words[++i], e)) {
        usage = kUsage;
        return false;
      }
      if (w != "float_relative_tolerance") f.float_abs = e;
      if (w != "float_absolute_tolerance") f.float_rel = e;
    } else {
      usage = kUsage;
      return false;
    }
  }
  return true;
}

Judgement default_validate(const std::string& answer, const std::string& output, const ValidatorFlags& f) {
  return Comparison(answer, output, f).run();
}

std::string diff_position(const Judgement& j) {
  return std::to_string(j.answer_byte) + " " + std::to_string(j.output_byte) + "\n";
}

}  // namespace kit::icpc

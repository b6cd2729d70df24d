#include "frame.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace grader {

const char* const score_file = "PUNCTAJ.TXT";

namespace {

// Every test is worth the same.
const uint8_t points_per_test[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// Prints the error line and exits with the error number. Whatever was printed before stays;
// the score file gets no line from here.
[[noreturn]] void error_stop(const Stop& s) {
  kitio::Out console(1);
  console.put(error_line(s));
  console.flush();
  _exit(s.error);
}

Stop stop_for(const kitio::Scanner& in, kitio::Scanner::Status s) {
  return Stop{s == kitio::Scanner::bad_token ? kitio::err_bad_number : kitio::error_number(in.error()), Step::compare};
}

}  // namespace

int points_of(int test) { return test >= 0 && test < 10 ? points_per_test[test] : 0; }

const char* location(Step step) {
  switch (step) {
    case Step::reference_open: return "0001:0010";
    case Step::score_open: return "0001:0020";
    case Step::compare: return "0001:0030";
    case Step::console: return "0001:0040";
    case Step::score_write: return "0001:0050";
    case Step::score_close: return "0001:0060";
  }
  return "0000:0000";
}

std::string error_line(const Stop& s) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", s.error, location(s.step));
  return std::string(line, static_cast<std::size_t>(n));
}

int32_t number(kitio::Scanner& in) {
  int32_t v = 0;
  if (auto s = in.read_number(v); s != kitio::Scanner::ok) throw stop_for(in, s);
  return v;
}

void next_line(kitio::Scanner& in) {
  if (auto s = in.skip_line(); s != kitio::Scanner::ok) throw stop_for(in, s);
}

const std::string& token(kitio::Scanner& in) {
  int32_t v = 0;
  if (auto s = in.read_number(v); s == kitio::Scanner::io_error) throw stop_for(in, s);
  return in.token();
}

bool at_end(kitio::Scanner& in) {
  bool end = false;
  if (auto s = in.at_end(end); s != kitio::Scanner::ok) throw stop_for(in, s);
  return end;
}

bool only_blanks_left(kitio::Scanner& in) {
  if (in.skip_blanks() != kitio::Scanner::ok) throw stop_for(in, kitio::Scanner::io_error);
  return at_end(in);
}

bool stopped_at(const kitio::Scanner& s) {
  int32_t v = 0;
  return !s.token().empty() && !kitio::parse_number(s.token(), v);
}

std::string not_a_number(const kitio::Scanner& bad, const char* file) {
  return std::string("not a number in the ") + file + ": \"" + bad.token() + "\" at line " +
         std::to_string(bad.token_line()) + ", column " + std::to_string(bad.token_column());
}

int test_number(const std::vector<std::string>& args) {
  return !args.empty() && args[0][0] >= '0' && args[0][0] <= '9' ? args[0][0] - '0' : 0;
}

Files::Files(const Grader& g) : g_(g), reference_(kitio::open_file(g.reference, kitio::Mode::read)) {
  if (reference_.get() < 0) throw Stop{kitio::error_number(errno), Step::reference_open};
  // An existing score file is only ever appended to.
  score_.reset(kitio::open_append(score_file, &needs_line_end_));
  if (score_.get() < 0) throw Stop{kitio::error_number(errno), Step::score_open};
}

Judged Files::judge(int test, std::string* why) {
  Judged j;
  kitio::Fd out(kitio::open_file(g_.output, kitio::Mode::read));
  if (out.get() < 0) {
    j.verdict = Verdict::missing;
    return j;
  }
  kitio::Bytes ok_bytes(reference_.get()), out_bytes(out.get());
  kitio::Scanner ok(ok_bytes), output(out_bytes);
  try {
    bool correct = g_.compare_answers(ok, output, why);
    j.verdict = correct ? Verdict::correct : Verdict::incorrect;
    j.points = correct ? points_per_test[test] : 0;
    if (why && !correct) j.why = *why;
    return j;
  } catch (const Stop& s) {
    // A comparison that knows what stopped it (a reference without its number) said so.
    const bool bad_token = s.error == kitio::err_bad_number;
    if (why && bad_token && why->empty())
      *why = stopped_at(ok) ? not_a_number(ok, "reference") : not_a_number(output, "output");
    else if (why && !bad_token)
      why->clear();
    // The reference is read before the output at every step, so a bad token standing last
    // in it is what stopped the comparison.
    throw Stop{s.error, s.step, s.reference || (bad_token && stopped_at(ok))};
  }
}

void Files::append_score(int points, int test, bool durable) {
  kitio::Out score(score_.release());
  // A last line without its line end would swallow the new one ("5 1" + "5 2" = "5 15 2").
  if (needs_line_end_) score.put("\r\n", 2);
  score.line(std::to_string(points) + " " + std::to_string(test));
  if (!score.flush()) {
    Stop s{kitio::error_number(score.error()), Step::score_write};
    score.close();
    throw s;
  }
  if (!score.close(durable)) throw Stop{kitio::error_number(score.error()), Step::score_close};
}

std::string verdict_line(const Grader& g, int test, const Judged& j) {
  if (j.verdict == Verdict::missing) return g.missing_message;
  const std::string t = std::to_string(test);
  return "Test " + t + (j.verdict == Verdict::correct ? " CORECT!!! - " : " INCORECTT!!! - ") +
         std::to_string(j.points) + " puncte";
}

int grade(const Grader& g, int test, bool explain, Judged& judged, std::string& console) {
  std::string why;
  try {
    Files files(g);
    judged = files.judge(test, explain ? &why : nullptr);
    console += verdict_line(g, test, judged) + "\r\n";
    files.append_score(judged.points, test, false);
    return 0;
  } catch (const Stop& s) {
    // Only the comparison says why it stopped; a stop after the verdict is the score file's.
    judged = Judged{Verdict::judge_error, 0, s.step == Step::compare ? why : std::string(), s.reference};
    console += error_line(s);
    return s.error;
  }
}

int run(const Grader& g, int argc, char** argv) {
  kitio::exit_on_interrupt(255);
  // A closed console is a failed write, reported like any other, not a silent death.
  signal(SIGPIPE, SIG_IGN);

  const int test = test_number(kitio::command_args(argc, argv));
  try {
    Files files(g);
    Judged j = files.judge(test, nullptr);
    kitio::Out console(1);
    console.line(verdict_line(g, test, j));
    // The verdict reaches the console before the score line is written, so a console that
    // cannot be written stops the run with no score line.
    if (!console.flush()) throw Stop{kitio::error_number(console.error()), Step::console};
    files.append_score(j.points, test);
  } catch (const Stop& s) {
    error_stop(s);
  }
  return 0;
}

}  // namespace grader

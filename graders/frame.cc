#include "frame.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace grader {

namespace {

const char* const score_file = "PUNCTAJ.TXT";

// Every test is worth the same.
const uint8_t points_per_test[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// "Runtime error NNN at XXXX:XXXX." and the error number as the exit code. Whatever was
// printed before stays; the score file gets no line from here.
[[noreturn]] void error_stop(int error, Step step) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", error, location(step));
  kitio::Out console(1);
  console.put(line, static_cast<std::size_t>(n));
  console.flush();
  _exit(error);
}

Stop stop_for(const kitio::Scanner& in, kitio::Scanner::Status s) {
  return Stop{s == kitio::Scanner::bad_token ? kitio::err_bad_number : kitio::error_number(in.error()), Step::compare};
}

}  // namespace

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

int run(const Grader& g, int argc, char** argv) {
  kitio::exit_on_interrupt(255);
  // A closed console is a failed write, reported like any other, not a silent death.
  signal(SIGPIPE, SIG_IGN);

  // Only the first character of the first argument counts.
  std::vector<std::string> args = kitio::command_args(argc, argv);
  int test = !args.empty() && args[0][0] >= '0' && args[0][0] <= '9' ? args[0][0] - '0' : 0;
  const std::string t = std::to_string(test);

  int ok_fd = kitio::open_file(g.reference, kitio::Mode::read);
  if (ok_fd < 0) error_stop(kitio::error_number(errno), Step::reference_open);

  // An existing score file is only ever appended to.
  bool needs_line_end = false;
  int score_fd = kitio::open_append(score_file, &needs_line_end);
  if (score_fd < 0) error_stop(kitio::error_number(errno), Step::score_open);

  kitio::Out console(1);
  auto say = [&](const std::string& line) {
    console.line(line);
    // The verdict reaches the console before the score line is written, so a console that
    // cannot be written stops the run with no score line.
    if (!console.flush()) error_stop(kitio::error_number(console.error()), Step::console);
  };

  int points = 0;
  int out_fd = kitio::open_file(g.output, kitio::Mode::read);
  if (out_fd < 0) {
    say(g.missing_message);
  } else {
    bool correct = false;
    try {
      kitio::Bytes ok_bytes(ok_fd), out_bytes(out_fd);
      kitio::Scanner ok(ok_bytes), out(out_bytes);
      correct = g.compare_answers(ok, out);
    } catch (const Stop& s) {
      error_stop(s.error, s.step);
    }
    points = correct ? points_per_test[test] : 0;
    say("Test " + t + (correct ? " CORECT!!! - " : " INCORECTT!!! - ") + std::to_string(points) + " puncte");
  }

  kitio::Out score(score_fd);
  // A last line without its line end would swallow the new one ("5 1" + "5 2" = "5 15 2").
  if (needs_line_end) score.put("\r\n", 2);
  score.line(std::to_string(points) + " " + t);
  if (!score.flush()) error_stop(kitio::error_number(score.error()), Step::score_write);
  if (!score.close(true)) error_stop(kitio::error_number(score.error()), Step::score_close);
  return 0;
}

}  // namespace grader

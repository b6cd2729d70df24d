// score-report NAME: prints NAME's report over the score lines of meet.pct.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kitio.h"
#include "report.h"

namespace {

const char* const me = "score-report";
const char* const score_file = "meet.pct";

// The score file for reading. A missing one is created empty; one that exists but cannot be
// read is left exactly as it is and the report says so, never taking it for a missing one.
int open_scores() {
  int fd = kitio::open_file(score_file, kitio::Mode::read);
  if (fd >= 0) return fd;
  if (errno != ENOENT || !kitio::find_name(score_file).empty()) {
    kitio::complain(me, std::string("cannot read meet.pct: ") + std::strerror(errno));
    return -1;
  }
  int made = kitio::open_file(score_file, kitio::Mode::create);
  if (made < 0 || close(made) != 0 || (fd = kitio::open_file(score_file, kitio::Mode::read)) < 0) {
    kitio::complain(me, std::string("cannot create meet.pct: ") + std::strerror(errno));
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  kitio::exit_on_interrupt(255);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args = kitio::command_args(argc, argv);
  const std::string name = args.empty() ? std::string() : args[0].substr(0, 255);

  int fd = open_scores();
  if (fd < 0) return 1;
  kitio::Bytes bytes(fd);
  kitio::Scanner in(bytes);
  kitio::Out out(1);
  long line = 0;
  report::Outcome outcome = report::print_report(name, in, out, &line);
  close(fd);
  bool written = out.flush();
  if (outcome == report::Outcome::bad_number) {
    kitio::complain(me, "meet.pct line " + std::to_string(line) + ": not a number: " + in.token());
    return 1;
  }
  if (outcome == report::Outcome::read_failed) {
    kitio::complain(me, std::string("cannot read meet.pct: ") + std::strerror(in.error()));
    return 1;
  }
  if (!written) {
    kitio::complain(me, std::string("cannot write the report: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

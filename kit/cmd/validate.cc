// kit validate PROBLEM FILE...: test inputs checked against the rules of a problem's domain.
#include <cstdio>
#include <string>
#include <vector>

#include "base/problem_file.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "prep/folder.h"
#include "prep/gen.h"
#include "kitio_printable.h"
#include "problems/problems.h"

namespace {

// This text is a printf format: its %s takes the list of problem names, and a percent sign meant
// as such would have to be doubled.
const char* const validate_help =
    "usage: kit validate [--max-input-size MIB] PROBLEM FILE...\n"
    "\n"
    "Checks that each FILE is an input of PROBLEM (%s) inside the\n"
    "domain of the kit's solver, laid out as a well-formed test. Prints one line for each\n"
    "rule broken: FILE:LINE:COLUMN: what is wrong; past the first 100, how many more.\n"
    "A FILE that is a link, a FIFO, a device, a hard link or larger than --max-input-size MiB\n"
    "(default 64) cannot be read.\n"
    "\n"
    "Exit status: 0 when every file is valid, 1 when some is not, 2 for bad use or a file\n"
    "that cannot be read.\n";

}  // namespace

// The words left after the options are the problem, at index 0, and then the files. Options may
// stand between them, because no file is read until the whole line has been gone through.
int validate_command(int argc, char** argv) {
  std::vector<std::string> words;
  for (kit::CommandLine line("validate", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "-h" || a == "--help") {
      std::printf(validate_help, kit::problems::names(kit::problems::has_validator).c_str());
      return 0;
    }
    if (!kit::take_bound_option(line)) words.push_back(a);
  }
  if (words.empty()) kit::usage_error("validate", "no problem given");
  // The name is settled before any file is opened, so prep::validate is called only for a problem
  // that has a validator.
  if (!prep::has_validator(words[0]))
    kit::usage_error("validate", "unknown problem " + words[0] + " (" +
                                     kit::problems::names(kit::problems::has_validator) + ")");
  if (words.size() < 2) kit::usage_error("validate", "no file given");
  // The worst status wins whatever the order of the files. A broken rule raises 0 to 1 and an
  // unreadable file sets 2; a file with violations after an unreadable one leaves the 2 as it is.
  int status = 0;
  for (std::size_t k = 1; k < words.size(); ++k) {
    std::string bytes, error;
    // A file that cannot be read is reported and passed over, so the files after it are still
    // checked.
    if (!kit::problem_file::read_path(words[k], kit::problem_file::Kind::input, bytes, error)) {
      std::fprintf(stderr, "kit validate: cannot read %s: %s\n", kitio::printable(words[k]).c_str(), error.c_str());
      status = 2;
      continue;
    }
    // The path goes along with the bytes so that a violation can name its file.
    std::vector<prep::Violation> v = prep::validate(words[0], bytes, words[k]);
    for (const prep::Violation& x : v) std::printf("%s\n", prep::format(x).c_str());
    if (!v.empty() && status == 0) status = 1;
  }
  // A report that could not be written counts as a failure even if every file was valid.
  if (std::fflush(stdout) != 0) return 2;
  return status;
}

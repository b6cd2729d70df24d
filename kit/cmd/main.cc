// kit: the kit's tools for organisers, one command per run.
#include <cstdio>
#include <cstring>
#include <string>

#include "cmd/commands.h"
#include "cmd/options.h"

namespace {

// `run` is given main's own argc and argv unchanged, so argv[1] is still the command's name when a
// command starts reading.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// One row a command; the help lists them in this order.
const Command commands[] = {
    {"grade", grade_command, "grade a contestant program over a problem's tests"},
    {"contest", contest_command, "compile and grade every contestant's sources over a round's problems"},
    {"results", results_command, "render a round's results from its store, at any time"},
    {"validate", validate_command, "check that test inputs lie inside a solver's domain"},
    {"gen", gen_command, "write a folder of tests, answers and manifest for a problem"},
    {"verify", verify_command, "prove that a test folder is what its manifest says"},
    {"add-test", add_test_command, "add hand-made tests to a test folder and its manifest"},
    {"check", check_command, "judge one output with the kit's comparison, the way a judge system asks"},
    {"export", export_command, "write a problem as a package that DOMjudge and Kattis import"},
    {"doctor", doctor_command, "show which protections of the sandbox hold and which compilers are here"},
    {"similar", similar_command, "name the contestants whose sources look alike, a hint for the jury"},
    {"version", version_command, "print the kit's version"},
};

// Help that was asked for goes to stdout and help after bad use to stderr, so a script reading the
// output never takes the usage for a result. Names are padded to ten columns; a longer one would
// push its summary out of line.
void print_help(std::FILE* to) {
  std::fputs("usage: kit COMMAND [OPTIONS]\n\nCommands:\n", to);
  for (const Command& c : commands) std::fprintf(to, "  %-10s%s\n", c.name, c.summary);
  std::fputs(
      "\n"
      "Options:\n"
      "  -h, --help   show this help; `kit COMMAND --help` shows the command's own\n"
      "  --version    print the kit's version, as `kit version` does\n"
      "\n"
      "Exit status: that of the command; 2 for bad use.\n",
      to);
}

}  // namespace

int version_command(int argc, char** argv) {
  // The body runs at most once: the first argument either asks for the help or is bad use.
  for (kit::CommandLine line("version", argc, argv); line.next();) {
    if (line.arg() != "-h" && line.arg() != "--help") line.bad("unknown option " + line.arg());
    std::fputs("usage: kit version (or kit --version)\n\nPrints the kit's version, as its results name it.\n", stdout);
    return 0;
  }
  std::printf("kit %s\n", kit::kit_version);
  // fflush shows a failure of this last write, ferror one that an earlier write left on the
  // stream.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int main(int argc, char** argv) {
  // Without arguments cmd is empty, matches no row of the table, and ends at the "no command
  // given" message below.
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "--version") cmd = "version";
  for (const Command& c : commands) {
    if (cmd != c.name) continue;
    // Commands report bad use by throwing from any depth, so their locals are destroyed on the way
    // here, which a call to exit would not do. Only UsageError is caught; its text goes to stderr
    // and the status is 2.
    try {
      return c.run(argc, argv);
    } catch (const kit::UsageError& e) {
      std::fputs(kit::usage_text(e).c_str(), stderr);
      return 2;
    }
  }
  if (cmd == "-h" || cmd == "--help") {
    print_help(stdout);
    return 0;
  }
  std::fprintf(stderr, "kit: %s\n", cmd.empty() ? "no command given" : ("unknown command " + cmd).c_str());
  print_help(stderr);
  return 2;
}

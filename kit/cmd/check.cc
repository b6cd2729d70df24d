// kit check PROBLEM --protocol icpc|cms|testlib ARGS...: the kit's checker inside a judge.
#include <cstdio>
#include <string>
#include <vector>

#include "judge/check.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "problems/problems.h"

namespace {

// Splits the command line into a protocol, a problem and the arguments the judge system passes,
// and hands them to run_check(), whose result is the exit status. Reading of options stops once
// problem and protocol are both known, in either order, so whatever follows goes on untouched,
// flags included. The protocol is settled before the problem is looked up, because
// judge_error_status() needs it to report later mistakes in the way that judge system expects.
const char* const check_help =
    "usage: kit check PROBLEM --protocol icpc INPUT JUDGE_ANSWER FEEDBACK_DIR [FLAGS...] < OUTPUT\n"
    "       kit check PROBLEM --protocol cms INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n"
    "       kit check PROBLEM --protocol testlib INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]\n"
    "\n"
    "Judges one output of a contestant against the judge's answer with the kit's own grader\n"
    "comparison for PROBLEM, called the way each judge system calls its checker. A wrong\n"
    "answer's reason is the line kit grade prints after \"why:\".\n"
    "\n"
    "  icpc     exit 42 accepted, 43 wrong answer; the reason in FEEDBACK_DIR/judgemessage.txt\n"
    "  cms      the score (1.0 or 0.0) on standard output; on standard error translate:success\n"
    "           or translate:wrong, the line the contestant sees, then the reason on a line\n"
    "           ADMIN_MESSAGE: for the administrators alone; exit 0\n"
    "  testlib  exit 0 accepted, 1 wrong answer, 2 presentation error (no output, an empty or\n"
    "           short one, a token that is not a number, text after the answer); the reason on\n"
    "           standard error and in RESULT_FILE, as testlib's XML result with -appes\n"
    "\n"
    "Under icpc and testlib text after a correct answer makes it wrong, as their default\n"
    "checkers have it, but where the grader reads one first number alone; under cms the\n"
    "graders' own rule stands. A judge answer that cannot be read or is malformed is a judge error,\n"
    "never a wrong answer: exit 1 (icpc, cms) or 3 (testlib), with the reason on standard\n"
    "error. Bad use once the protocol is known is a judge error too; without a known protocol\n"
    "it exits 2.\n";

// The protocol's line of the help ("kit check PROBLEM --protocol icpc INPUT ..."), which bad
// use prints whole, when `args` are too few or too many for it; empty when they fit.
std::string misuse_line(const std::string& protocol, const std::vector<std::string>& args) {
  // `protocol` must be a name find_protocol() has accepted: anything but icpc and cms is measured
  // by testlib's rule. icpc has no upper bound, since flags may follow its three paths.
  const std::size_t n = args.size();
  const bool fits = protocol == "icpc" ? n >= 3
                    : protocol == "cms" ? n == 3
                                        : n == 3 || n == 4 || (n == 5 && args[4] == "-appes");
  if (fits) return "";
  const std::string help = check_help, form = "kit check PROBLEM --protocol " + protocol + " ";
  // The usage line is cut out of the help text itself, so each protocol needs a line there in
  // exactly this form. Starting at the match drops the "usage: " or the spaces before it.
  const std::size_t at = help.find(form);
  return "kit check: usage: " + help.substr(at, help.find('\n', at) - at) + "\n";
}

}  // namespace

int check_command(int argc, char** argv) {
  std::string problem, protocol_name;
  // Kept apart from the name so that an empty name given with --protocol is reported as unknown,
  // not as missing.
  bool have_protocol = false;
  int i = 2;
  // Leaves `i` at the first argument for the protocol. In "kit check P --protocol cms A B C", P is
  // argv[2], the option takes 3 and 4, and the loop ends with i at 5, so `args` becomes A, B, C.
  for (; i < argc && (problem.empty() || !have_protocol); ++i) {
    std::string a = argv[i];
    // Seen only until problem and protocol are known; after that a -h belongs to the protocol's
    // arguments.
    if (a == "-h" || a == "--help") {
      std::fputs(check_help, stdout);
      return 0;
    }
    if (a == "--protocol" && i + 1 < argc) {
      protocol_name = argv[++i];
      have_protocol = true;
    } else if (a.rfind("--protocol=", 0) == 0) {
      protocol_name = a.substr(11);
      have_protocol = true;
    } else if (problem.empty() && a.rfind("-", 0) != 0) {
      problem = a;
    } else {
      // An unknown option, a second problem name or a --protocol with nothing after it stops the
      // reading. The checks below then report whichever of the two is still lacking.
      break;
    }
  }
  kit::Protocol protocol;
  // `protocol` has no value when this fails, so the lines below count on usage_error() not
  // returning.
  if (!kit::find_protocol(protocol_name, protocol))
    kit::usage_error("check", have_protocol ? "unknown protocol " + protocol_name + " (icpc, cms or testlib)"
                                            : "--protocol is missing");
  const kit::problems::Problem* found = kit::problems::find(problem);
  if (!found) {
    std::fprintf(stderr, "kit check: %s (%s)\n",
                 problem.empty() ? "no problem given" : ("unknown problem " + problem).c_str(),
                 kit::problems::names(kit::problems::any, ", ", kit::problems::Order::graders).c_str());
    return kit::judge_error_status(protocol);
  }
  const std::vector<std::string> args(argv + i, argv + argc);
  if (std::string line = misuse_line(protocol_name, args); !line.empty()) {
    std::fputs(line.c_str(), stderr);
    return kit::judge_error_status(protocol);
  }
  return kit::run_check(protocol, {found->grader->compare_answers, found->whole_answer, found->decimal_answer}, "kit check",
                        args);
}

// kit gen PROBLEM --out DIR: a problem's test folder made from a seed and a plan.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "prep/folder.h"
#include "prep/gen.h"
#include "problems/problems.h"

namespace {

const char* const gen_help =
    "usage: kit gen PROBLEM --out DIR [--seed N] [--tests PLAN]\n"
    "\n"
    "Writes a test folder for PROBLEM (%s): DIR/0 to DIR/9, each with\n"
    "the input and the reference answer made by the kit's own solver, and DIR/manifest.json.\n"
    "Every input is validated first. The same seed and plan give the same bytes anywhere.\n"
    "\n"
    "Options:\n"
    "  --out DIR      the folder (made with its parents), empty, or an earlier kit gen\n"
    "                 folder, which is replaced\n"
    "  --seed N       a whole number from 0 to 18446744073709551615 (default 1)\n"
    "  --tests PLAN   one family a test, from test 0 on, separated by commas:\n"
    "                 FAMILY[:KEY=VALUE]...  (at most 10; default: the problem's ten)\n"
    "  -h, --help     show this help, with the families of PROBLEM when one is given\n"
    "\n"
    "Exit status: 0 when the folder is written; 1 when a test cannot be made (nothing is\n"
    "written then); 2 for bad use.\n";

using kit::usage_error;

struct GenOptions {
  std::string problem, out;
  unsigned long long seed = 1;
  std::vector<prep::Plan> plans;
  bool replace = false;  // `out` is an earlier kit gen folder
};

void print_help(const std::string& problem) {
  std::printf(gen_help, kit::problems::names(kit::problems::has_generator).c_str());
  if (prep::problem_files(problem))
    std::printf("\nFamilies of %s, with their parameters and defaults:\n%s", problem.c_str(),
                prep::families_help(problem).c_str());
}

// The options of kit gen, checked; false when the help was asked for, and printed.
bool read_gen_options(int argc, char** argv, GenOptions& g) {
  std::string seed_text = "1", plan_text;
  bool help = false, have_plan = false;
  for (kit::CommandLine line("gen", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    if (a == "-h" || a == "--help") help = true;
    else if (key == "--out") g.out = line.value();
    else if (key == "--seed") seed_text = line.value();
    else if (key == "--tests") {
      plan_text = line.value();
      have_plan = true;
    }
    else if (a[0] != '-' && g.problem.empty()) g.problem = a;
    else usage_error("gen", "unknown option " + a);
  }
  if (help) {
    print_help(g.problem);
    return false;
  }
  if (g.problem.empty()) usage_error("gen", "no problem given");
  const prep::ProblemFiles* files = prep::problem_files(g.problem);
  if (!files)
    usage_error("gen", "unknown problem " + g.problem + " (" + kit::problems::names(kit::problems::has_generator) + ")");
  if (g.out.empty()) usage_error("gen", "--out is missing");
  char* end = nullptr;
  errno = 0;
  g.seed = std::strtoull(seed_text.c_str(), &end, 10);
  if (!prep::all_digits(seed_text) || *end || errno)
    usage_error("gen", "--seed takes a whole number from 0 to 18446744073709551615");
  std::string error;
  if (!have_plan) g.plans = prep::default_plans(g.problem);
  else if (!prep::parse_plans(g.problem, plan_text, g.plans, error)) usage_error("gen", error);
  if (access((kit::kit_bin_dir() + "/" + files->solver).c_str(), X_OK) != 0)
    usage_error("gen", std::string("the kit's ") + files->solver + " is not beside kit");
  if (!prep::replaces(g.out, g.replace, error)) usage_error("gen", error);
  return true;
}

}  // namespace

int gen_command(int argc, char** argv) {
  GenOptions g;
  if (!read_gen_options(argc, argv, g)) return 0;
  const prep::ProblemFiles& files = *prep::problem_files(g.problem);
  // Every test is made before anything is written, so a failure leaves the folder as it was.
  prep::Made made;
  std::string error;
  if (!prep::make_tests(g.problem, g.seed, g.plans, kit::kit_bin_dir() + "/" + files.solver, made, error)) {
    std::fprintf(stderr, "kit gen: %s\n", error.c_str());
    return 1;
  }
  if (!prep::write_tests(g.out, g.replace, files, g.plans, made,
                         [](const std::string& line) { std::printf("%s\n", line.c_str()); }, error)) {
    std::fprintf(stderr, "kit gen: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu test%s and manifest.json\n", g.out.c_str(), made.tests.size(), made.tests.size() == 1 ? "" : "s");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// kit gen PROBLEM --out DIR: a problem's test folder made from a seed and a plan.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "prep/earlier.h"
#include "prep/folder.h"
#include "prep/gen.h"
#include "problems/problems.h"

namespace {

// This text is a printf format whose one %s print_help fills with the names of the problems that
// have a generator, so a literal percent sign added to it must be written twice.
const char* const gen_help =
    "usage: kit gen PROBLEM --out DIR [--seed N] [--tests PLAN] [--force]\n"
    "\n"
    "Writes a test folder for PROBLEM (%s): DIR/0 to DIR/9, each with\n"
    "the input and the reference answer made by the kit's own solver, and DIR/manifest.json.\n"
    "Every input is validated first. The same seed and plan give the same bytes anywhere.\n"
    "\n"
    "Options:\n"
    "  --out DIR      the folder (made with its parents), empty, or an earlier kit gen\n"
    "                 folder, whose tests are replaced; its hand-made tests (kit add-test)\n"
    "                 are kept with their numbers\n"
    "  --seed N       a whole number from 0 to 18446744073709551615 (default 1)\n"
    "  --tests PLAN   one family a test, from test 0 on, separated by commas:\n"
    "                 FAMILY[:KEY=VALUE]...  (at most 10; default: the problem's ten)\n"
    "  --force        remove or overwrite what the plan does not make again: an earlier\n"
    "                 test past the plan's last, a hand-made test in the way of the plan's,\n"
    "                 a test changed since it was made, a folder the manifest does not\n"
    "                 list; without it kit gen refuses and writes nothing\n"
    "  -h, --help     show this help, with the families of PROBLEM when one is given\n"
    "\n"
    "Exit status: 0 when the folder is written; 1 when a test cannot be made (nothing is\n"
    "written then); 2 for bad use, and when the folder holds what only --force may remove.\n";

using kit::usage_error;

struct GenOptions {
  std::string problem, out;
  unsigned long long seed = 1;
  std::vector<prep::Plan> plans;
  bool force = false;
  prep::Earlier earlier;  // what `out` holds now
};

void print_help(const std::string& problem) {
  // The general help is printed for any argument. An empty or unknown problem has no files, so the
  // families part is left out and the help still works without a valid PROBLEM.
  std::printf(gen_help, kit::problems::names(kit::problems::has_generator).c_str());
  if (prep::problem_files(problem))
    std::printf("\nFamilies of %s, with their parameters and defaults:\n%s", problem.c_str(),
                prep::families_help(problem).c_str());
}

// Bad use, before anything is made, when the folder holds what the plan would remove or
// overwrite without making it again, unless --force is given: one line for each kind.
void refuse_losses(const GenOptions& g) {
  const std::vector<prep::Loss>& losses = g.earlier.losses;
  if (losses.empty() || g.force) return;
  std::string text;
  // usage_text puts "kit gen: " before the first line only, so each loss ends with a newline and
  // the prefix of the line after it. With DIR as the folder and losses A and B, the user reads
  // "kit gen: DIR: A", "kit gen: DIR: B", then "kit gen: nothing is written; ...".
  for (const std::string& line : prep::describe(losses, false)) text += g.out + ": " + line + "\nkit gen: ";
  usage_error("gen", text + "nothing is written; " + prep::force_would(losses));
}

// The options of kit gen, checked; false when the help was asked for, and printed.
bool read_gen_options(int argc, char** argv, GenOptions& g) {
  // The seed stays text until the loop is over, so the default "1" passes the same checks as a
  // given one. have_plan tells an empty --tests value, which goes to the parser, from no --tests
  // at all, which takes the default plans.
  std::string seed_text = "1", plan_text;
  bool help = false, have_plan = false;
  for (kit::CommandLine line("gen", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    // Options without a value are compared with the whole argument, those with one by their key.
    // So --out DIR and --out=DIR both work, while --force=x matches nothing and is refused as
    // unknown.
    if (a == "-h" || a == "--help") help = true;
    else if (key == "--out") g.out = line.value();
    else if (key == "--seed") seed_text = line.value();
    else if (a == "--force") g.force = true;
    else if (key == "--tests") {
      plan_text = line.value();
      have_plan = true;
    }
    else if (a[0] != '-' && g.problem.empty()) g.problem = a;
    else usage_error("gen", "unknown option " + a);
  }
  // Help is answered after the whole line is read, so a problem named after -h still gets its
  // families shown. It comes before the checks below, which would refuse a line without a problem
  // or --out.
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
  // strtoull reports overflow only through errno and does not clear it on success, so a value left
  // by an earlier call would make a good seed look bad.
  errno = 0;
  g.seed = std::strtoull(seed_text.c_str(), &end, 10);
  // strtoull alone would skip leading spaces and take a sign, turning "-1" into
  // 18446744073709551615, hence the test for digits. errno catches 18446744073709551616, one past
  // the largest seed.
  if (!prep::all_digits(seed_text) || *end || errno)
    usage_error("gen", "--seed takes a whole number from 0 to 18446744073709551615");
  std::string error;
  if (!have_plan) g.plans = prep::default_plans(g.problem);
  else if (!prep::parse_plans(g.problem, plan_text, g.plans, error)) usage_error("gen", error);
  if (access((kit::kit_bin_dir() + "/" + files->solver).c_str(), X_OK) != 0)
    usage_error("gen", std::string("the kit's ") + files->solver + " is not beside kit");
  // This needs the final number of plans, so it follows their parsing, and it fills g.earlier,
  // whose losses refuse_losses reads next.
  if (!prep::look_before_writing(g.out, g.problem, g.plans.size(), g.earlier, error)) usage_error("gen", error);
  refuse_losses(g);
  return true;
}

}  // namespace

// Bad use leaves read_gen_options as an exception that main turns into status 2; the returns here
// cover help, success and failures of the work itself.
int gen_command(int argc, char** argv) {
  GenOptions g;
  if (!read_gen_options(argc, argv, g)) return 0;
  // read_gen_options has already refused a problem without files, so the pointer is not null here.
  const prep::ProblemFiles& files = *prep::problem_files(g.problem);
  // Every test is made before anything is written, so a failure leaves the folder as it was.
  prep::Made made;
  std::string error;
  if (!prep::make_tests(g.problem, g.seed, g.plans, kit::kit_bin_dir() + "/" + files.solver, made, error)) {
    std::fprintf(stderr, "kit gen: %s\n", error.c_str());
    return 1;
  }
  const std::vector<prep::Entry>& kept = g.earlier.kept;
  if (!prep::write_tests(g.out, g.earlier.replace, files, g.plans, made, kept,
                         [](const std::string& line) { std::printf("%s\n", line.c_str()); }, error)) {
    std::fprintf(stderr, "kit gen: %s\n", error.c_str());
    return 1;
  }
  // Losses are left at this point only under --force, since refuse_losses stops the command
  // otherwise. They are told after the writing has succeeded, in the wording that `true` selects.
  for (const std::string& line : prep::describe(g.earlier.losses, true))
    std::fprintf(stderr, "kit gen: %s: %s\n", g.out.c_str(), line.c_str());
  std::printf("%s: %zu test%s and manifest.json", g.out.c_str(), made.tests.size(), made.tests.size() == 1 ? "" : "s");
  if (!kept.empty()) std::printf("; %zu hand-made test%s kept", kept.size(), kept.size() == 1 ? "" : "s");
  std::printf("\n");
  // A failed flush, such as on a full disk, gives status 1 although the test folder itself is
  // already written.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// kit add-test DIR SOURCE...: hand-made tests added to a test folder and its manifest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "kitio_printable.h"
#include "prep/hand.h"
#include "problems/problems.h"

namespace {

// The command goes from options to manifest to sources to test numbers, and add_hand_made() writes
// the tests only when all of these have passed. The manifest, read from the folder or begun from
// --problem, settles the problem, and with it the file names and the solver for every source. Bad
// use ends in usage_error(), and the code after such a call relies on it not coming back. A source
// that fails its proof, or a failed write, makes the command return 1 instead.
const char* const add_test_help =
    "usage: kit add-test DIR [--test N] [--problem PROBLEM] [--force] SOURCE...\n"
    "\n"
    "Adds hand-made tests to the test folder DIR and its manifest.json. Each SOURCE is a\n"
    "test folder holding the problem's input, and its answer if it has one, or the input\n"
    "file itself. The input must be valid (as kit validate says) and the answer is what the\n"
    "kit's solver writes for it: a SOURCE that brings its own answer must bring those bytes.\n"
    "Each test becomes DIR/N with the problem's file names, and its manifest entry records\n"
    "its sha256 and no family: kit verify checks its hashes without making it again, and kit\n"
    "gen keeps it with its number. Nothing is written unless every SOURCE passes.\n"
    "\n"
    "Options:\n"
    "  --test N           the first test's number, the next SOURCE's N+1 and so on (0 to 9);\n"
    "                     default: the lowest numbers that are free\n"
    "  --problem PROBLEM  the problem (%s) of a DIR that has no\n"
    "                     manifest.json yet, which is then made; DIR must be missing or empty\n"
    "  --force            replace a test that DIR holds at such a number already\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 when the tests are added; 1 when a SOURCE is no valid test (nothing is\n"
    "written then); 2 for bad use, and for a number that is taken, without --force.\n";

using kit::usage_error;

// The first argument that is no option becomes `dir`, and those after it become `sources` in the
// order given. That order is kept to the end, as it decides which source gets which number.
// `first` stays -1 when --test is not given, which leaves the choice of numbers to hand_numbers().
struct AddOptions {
  std::string dir, problem;
  std::vector<std::string> sources;
  int first = -1;
  bool force = false;
};

AddOptions read_add_options(int argc, char** argv, bool& help) {
  AddOptions o;
  help = false;
  for (kit::CommandLine line("add-test", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    if (a == "-h" || a == "--help") help = true;
    else if (a == "--force") o.force = true;
    else if (key == "--problem") o.problem = line.value();
    else if (key == "--test") {
      const std::string n = line.value();
      // Exactly one digit passes, so "", "10" and "+1" are all refused, and the subtraction below
      // turns '7' into 7.
      if (n.size() != 1 || n[0] < '0' || n[0] > '9') line.bad("--test takes a test number from 0 to 9");
      o.first = n[0] - '0';
    } else if (a.empty() || a[0] == '-') line.bad("unknown option " + a);
    else if (o.dir.empty()) o.dir = a;
    else o.sources.push_back(a);
  }
  // Help returns before the checks below, so it works without a folder or a source.
  if (help) return o;
  if (o.dir.empty()) usage_error("add-test", "no folder given");
  if (o.sources.empty()) usage_error("add-test", "no test given to add");
  // A mistyped --problem is caught here, before the folder or any source is read.
  if (!o.problem.empty() && !prep::problem_files(o.problem))
    usage_error("add-test", "unknown problem " + o.problem + " (" + kit::problems::names(kit::problems::has_generator) + ")");
  return o;
}

// The folder's manifest, or a new one for --problem when the folder has none yet.
prep::Manifest manifest_of(const AddOptions& o) {
  prep::Manifest m;
  std::string text, error;
  bool replace = false;
  if (!prep::replaces(o.dir, replace, error)) usage_error("add-test", error);
  // Without a manifest to build on, the new one exists in memory alone, with a problem and no
  // tests. Nothing is put in the folder at this point.
  if (!replace) {
    if (o.problem.empty()) usage_error("add-test", o.dir + " has no manifest.json yet: give --problem to start one");
    m.problem = o.problem;
    return m;
  }
  if (!kit::problem_file::read_path(o.dir + "/manifest.json", kit::problem_file::Kind::manifest, text, error) ||
      !prep::from_json(text, m, error))
    usage_error("add-test", o.dir + "/manifest.json is not a test manifest: " + error);
  // For a folder that has a manifest, --problem chooses nothing: it is only compared with the
  // problem recorded there.
  if (!o.problem.empty() && o.problem != m.problem)
    usage_error("add-test", o.dir + " holds tests of " + kitio::printable(m.problem) + ", not of " + o.problem);
  return m;
}

// "3, 5 and 7"
std::string listed(const std::vector<int>& n) {
  // The last number is tested for before the comma is chosen, so two numbers give "3 and 5"
  // without a comma. A single number has k == 0 and stands alone.
  std::string s;
  for (std::size_t k = 0; k < n.size(); ++k)
    s += (k == 0 ? "" : k + 1 == n.size() ? " and " : ", ") + std::to_string(n[k]);
  return s;
}

// Each source read and held to the rules; false when any is not a test to add.
bool read_sources(const AddOptions& o, const prep::Manifest& m, std::vector<prep::HandMade>& tests) {
  const prep::ProblemFiles& files = *prep::problem_files(m.problem);
  const std::string solver = kit::kit_bin_dir() + "/" + files.solver;
  bool ok = true;
  for (const std::string& source : o.sources) {
    prep::HandMade t;
    std::string error;
    // A source that cannot be read ends the command at once, unlike one that is read and fails its
    // proof.
    if (!prep::read_hand_made(files, source, t, error)) usage_error("add-test", "cannot read " + kitio::printable(error));
    // The call stands to the left of `&& ok` so that it runs even when an earlier source has
    // failed. The other way round, the first failure would silence the reports on all the sources
    // after it.
    ok = prep::prove_hand_made(m.problem, solver, t, [](const std::string& line) { std::printf("%s\n", line.c_str()); }) && ok;
    tests.push_back(t);
  }
  return ok;
}

// A line for each test added, then their count.
void say_added(const std::string& dir, const prep::ProblemFiles& files, const std::vector<prep::HandMade>& tests,
               const std::vector<int>& numbers, std::size_t listed_now) {
  // `numbers` runs parallel to `tests`: numbers[k] is the number given to tests[k], so both must
  // have the same length.
  for (std::size_t k = 0; k < tests.size(); ++k)
    std::printf("%d by hand from %s: %s %zu bytes, %s %zu bytes%s\n", numbers[k],
                kitio::printable(tests[k].source).c_str(), files.input, tests[k].input.size(), files.answer,
                tests[k].answer.size(), tests[k].has_answer ? "" : " (the kit's answer)");
  std::printf("%s: %zu hand-made test%s added; manifest.json lists %zu\n", dir.c_str(), tests.size(),
              tests.size() == 1 ? "" : "s", listed_now);
}

}  // namespace

int add_test_command(int argc, char** argv) {
  bool help = false;
  const AddOptions o = read_add_options(argc, argv, help);
  if (help) {
    // The help text is a printf format whose one %s takes the problem names; a percent sign added
    // to that text must be doubled.
    std::printf(add_test_help, kit::problems::names(kit::problems::has_generator).c_str());
    return 0;
  }
  prep::Manifest m = manifest_of(o);
  std::vector<prep::HandMade> tests;
  // Every source is read and proved before the folder is touched.
  if (!read_sources(o, m, tests)) {
    std::fprintf(stderr, "kit add-test: nothing is written\n");
    return 1;
  }
  // Opened only now, so that a failing source does not bring a missing DIR into being.
  kit::Fd root(prep::made_folder(o.dir));
  if (!root) usage_error("add-test", "cannot write into " + o.dir);
  std::vector<int> numbers, taken;
  std::string error;
  // Asks for one number per test. `taken` receives those the folder already holds; they are
  // refused just below without --force, and named as replaced at the end with it.
  if (!prep::hand_numbers(m, root.get(), o.first, tests.size(), numbers, taken, error)) usage_error("add-test", error);
  if (!taken.empty() && !o.force)
    usage_error("add-test", o.dir + " holds test" + (taken.size() == 1 ? " " : "s ") + listed(taken) +
                                " already; nothing is written; --force replaces " + (taken.size() == 1 ? "it" : "them"));
  if (!prep::add_hand_made(root.get(), o.dir, m, tests, numbers, error)) {
    std::fprintf(stderr, "kit add-test: %s\n", error.c_str());
    return 1;
  }
  // Goes to standard error, so standard output carries only the list of added tests and the count.
  if (!taken.empty())
    std::fprintf(stderr, "kit add-test: %s: replaced test%s %s\n", o.dir.c_str(), taken.size() == 1 ? "" : "s",
                 listed(taken).c_str());
  // The size of m.tests is read after add_hand_made() has run, so the count is of the manifest as
  // that call left it.
  say_added(o.dir, *prep::problem_files(m.problem), tests, numbers, m.tests.size());
  // Output is buffered, so a full disk may show only at this flush. The status is then 1 although
  // the tests are already in the folder.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

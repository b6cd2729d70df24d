// kit grade: a contestant program, or a folder of them, over a problem's tests.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/path.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "cmd/outputs.h"
#include "judge/board.h"
#include "judge/identity.h"
#include "judge/batch.h"
#include "judge/grade.h"
#include "judge/package_check.h"
#include "judge/package_grade.h"
#include "judge/pool.h"
#include "kitio.h"
#include "problems/problems.h"
#include "sandbox/sandbox.h"

namespace {

using kit::executable_file;

const char* const grade_help =
    "usage: kit grade --problem NAME --tests DIR [OPTIONS] -- PROGRAM [ARGS...]\n"
    "       kit grade --problem NAME --tests DIR [OPTIONS] --contestants DIR\n"
    "       kit grade --problem PACKAGE [OPTIONS] (-- PROGRAM [ARGS...] | --contestants DIR)\n"
    "\n"
    "Runs the contestant on every test of DIR (sub-folders 0 to 9, each with the test's input\n"
    "and its reference answer), each run in a fresh scratch folder with the input only and\n"
    "under limits, grades it with the kit's grader, and prints the kit's score report.\n"
    "\n"
    "Options:\n"
    "  --problem NAME       %s\n"
    "  --tests DIR          the test folders\n"
    "  --name NAME          the name in the report (default: the program's file name)\n"
    "  --contestants DIR    grade every executable file of DIR, named by its file name\n"
    "  -j, --jobs N         contestants graded at a time (default 1)\n"
    "  --time S             CPU time per test, in seconds (default 1)\n"
    "  --wall S             wall time per test, in seconds (default 2 x CPU + 1)\n"
    "  --memory MIB         memory of the whole run (default 256; 0 for no limit)\n"
    "  --output-size MIB    size of any file written (default 16)\n"
    "  --processes N        processes of the whole run (default 64)\n"
    "  --max-input-size MIB, --max-answer-size MIB\n"
    "                       the most a test's input or reference answer may hold (default 64\n"
    "                       and 16); a larger one is refused before anything runs\n"
    "  --uid-base N         the contestant of run slot K (0 to jobs - 1) runs as uid and gid\n"
    "                       N + K; the ids must belong to nobody else. Each kit run locks its\n"
    "                       ids (under /run/kit) while it runs: without --uid-base it takes\n"
    "                       the first free ones from 60000, with it those or none (exit 1)\n"
    "  --accept-exit-code   take any exit code as a normal end, for programs whose exit code\n"
    "                       is left to chance (old DOS compilers' programs that end without\n"
    "                       setting it); a signal is still a runtime error\n"
    "  --no-validate        grade without first checking the tests (each input with the\n"
    "                       problem's validator, each reference answer with its grader's\n"
    "                       reading); the results then say so\n"
    "  --no-sandbox         run without the sandbox (where it cannot be set up: not root and\n"
    "                       no user namespaces): the contestant then sees the host and can\n"
    "                       harm it\n"
    "  --json FILE          also write the results (the whole record, with the sandbox's\n"
    "                       protections) to FILE\n"
    "  --html FILE          also write the same results as one page that stands alone to FILE\n"
    "  --title TEXT         the title at the top of the page\n"
    "  --csv FILE           also write the ranking and one row per test as CSV to FILE\n"
    "                       (the columns are those of kit results --help)\n"
    "  --store FILE         the results store, an SQLite database that keeps each test's run\n"
    "                       as soon as it is graded (default: kit-results.db in the working\n"
    "                       folder); the same command run again takes from it every run\n"
    "                       graded before with the same program, test, limits, options and\n"
    "                       kit, grades only the rest, and kit results renders it at any time\n"
    "                       (kit results --show: one run with its output, for an appeal)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Before anything runs, every test is checked: an input that breaks the problem's rules,\n"
    "or a reference answer the grader cannot read, is printed as FILE:LINE:COLUMN: rule and\n"
    "nothing is run (exit 1). A run that ends by a signal, or with an exit code other than 0,\n"
    "is a runtime error: 0 points, whatever it wrote. A run the sandbox cannot start is tried\n"
    "3 times; still failing, the test is the kit's failure (KIT FAILURE, not the contestant's\n"
    "zero), as is a grader that cannot read the reference answer; the other tests are graded,\n"
    "and a line \"kit: failed: CONTESTANT PROBLEM test N: why\" for each ends the output.\n"
    "\n"
    "Each run is sandboxed: its own namespaces and view of the filesystem, a user of its run\n"
    "slot's own and a control group over the whole run (as root); see `kit doctor`.\n"
    "\n"
    "Every output file and the store are checked writable before anything runs (exit 2 when\n"
    "one is not), and the store is locked against another kit (exit 1 while one holds it).\n"
    "\n"
    "A PACKAGE is a folder holding an ICPC problem package (problem.yaml, legacy or 2023-07;\n"
    "data/sample and data/secret with their groups and testdata.yaml). Its tests run in its\n"
    "order (depth first, each folder's entries sorted by full file name), the input on\n"
    "standard input and the output taken from standard output, unless a kit.yaml beside\n"
    "problem.yaml names the files (\"input: NAME\", \"output: NAME\") as the kit's problems do.\n"
    "Its memory, output and (2023-07) time limits hold over the options. Its input validators\n"
    "check every test first (exit 42); its output validator, or the default one with its\n"
    "flags, judges each output. Its own validators are built with the kit's languages and run\n"
    "in the sandbox under its validation limits (default 60 s, 1024 MiB); one that crashes,\n"
    "exits other than 42 or 43, or runs out of time is the kit's failure (exit 1), never a\n"
    "verdict. A pass-fail package's secret tests share its points (kit.yaml \"points: N\",\n"
    "default 100) in whole points, the first ones taking the rest; samples are worth 0. A\n"
    "scoring package is scored by its groups' rules, rounded to whole points.\n"
    "\n"
    "Exit status: 0 when every test was graded and reported; 1 when a test is broken, or a\n"
    "grader, the report or the sandbox could not do its part; 2 for bad use or when no sandbox can be set up\n"
    "(nothing is run then); 130 when interrupted.\n";

[[noreturn]] void usage_error(const std::string& text) { kit::usage_error("grade", text); }

// The program as an absolute path: a bare name is looked up on PATH, like a shell would.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    char real[PATH_MAX];
    return realpath(program.c_str(), real) ? std::string(real) : program;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::string full = (d.empty() ? "." : d) + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return resolve(full);
  }
  return program;
}

struct GradeOptions {
  std::string problem, tests, name, contestants;
  kit::RunOptions run;
  std::vector<std::string> command;  // the program after --
};

// The command line into `g`; false when it asked for the help, which is then printed.
bool read_options(int argc, char** argv, GradeOptions& g) {
  for (kit::CommandLine line("grade", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    if (a == "--") {
      g.command = line.rest();
      break;
    }
    if (a == "-h" || a == "--help") {
      std::printf(grade_help, kit::problems::names(kit::problems::any).c_str());
      return false;
    }
    if (key == "--problem") g.problem = line.value();
    else if (key == "--tests") g.tests = line.value();
    else if (key == "--name") g.name = line.value();
    else if (key == "--contestants") g.contestants = line.value();
    else if (!kit::take_run_option(line, g.run)) usage_error("unknown option " + a);
  }
  return true;
}

// Every executable file of the folder, by its name, or the one program after --.
std::vector<kit::Contestant> contestants_of(GradeOptions& g) {
  std::vector<kit::Contestant> contestants;
  if (g.contestants.empty()) {
    if (g.command.empty()) usage_error("no contestant program: give it after --");
    g.command[0] = resolve(g.command[0]);
    if (!executable_file(g.command[0])) usage_error("the contestant " + g.command[0] + " is not an executable file");
    contestants.push_back({g.name.empty() ? kit::name_of(g.command[0]) : g.name, g.command});
    return contestants;
  }
  if (!g.command.empty()) usage_error("give either --contestants or a program after --, not both");
  struct stat st;
  if (stat(g.contestants.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    usage_error("no contestants folder " + g.contestants);
  for (const std::string& e : kitio::entries(g.contestants))
    if (e[0] != '.' && executable_file(g.contestants + "/" + e))
      contestants.push_back({e, {resolve(g.contestants + "/" + e)}});
  if (contestants.empty()) usage_error("no executable contestant in " + g.contestants);
  return contestants;
}

// The package in the folder --problem names, read whole before anything runs; it and the
// problem it stands as live as long as the command.
kit::Options package_grading(const GradeOptions& g, bool& broken) {
  static kit::problems::ProblemPackage package;
  static kit::problems::Problem problem;
  std::string error;
  if (!g.tests.empty()) usage_error("a package holds its own tests: --tests is for the kit's problems");
  kit::Options o;
  if (!kit::problems::read_package(g.problem, package, error)) {
    std::fprintf(stderr, "kit grade: %s: nothing was run\n", kit::printable(error).c_str());
    broken = true;
    return o;
  }
  problem = kit::as_problem(package);
  o.problem = &problem;
  o.package = &package;
  o.limits = g.run.limits;
  kit::package_limits(package, o.limits);
  o.accept_exit_code = g.run.accept_exit_code;
  o.tests = kit::package_tests(package);
  return o;
}

// The problem and its tests, checked before anything runs. A test folder that no grader
// could number is a broken test: said here, and `broken` set.
kit::Options grading_of(const GradeOptions& g, bool& broken) {
  if (g.problem.empty()) usage_error("--problem is missing");
  // A folder with a problem.yaml is a package, unless it is named like a kit's problem and
  // --tests gives that problem's test folders.
  if (kit::problems::is_package(g.problem) && (g.tests.empty() || !kit::problems::find(g.problem)))
    return package_grading(g, broken);
  kit::Options o;
  o.problem = kit::problems::find(g.problem);
  if (!o.problem) usage_error("unknown problem " + g.problem + " (" + kit::problems::names(kit::problems::any) + ")");
  if (g.tests.empty()) usage_error("--tests is missing");
  std::string error;
  o.limits = g.run.limits;
  o.accept_exit_code = g.run.accept_exit_code;
  o.tests = kit::find_tests(g.tests, *o.problem, error, &broken);
  if (broken) std::fprintf(stderr, "kit grade: %s: nothing was run\n", error.c_str());
  else if (!error.empty()) usage_error(error);
  return o;
}

// Several contestants are ranked by their totals.
void print_ranking(const kit::Results& results) {
  std::printf("== ranking\n");
  for (const kit::Standing& st : kit::scoreboard(results))
    std::printf("%d. %s %d\n", st.rank, kit::shown_name(st.contestant->name).c_str(), st.contestant->total);
}

// Each contestant's identity into the batch, and the test files the store keeps: read before
// the store is taken, while the sandbox's checks run.
std::vector<kit::store::TestFile> identify_batch(kit::Batch& batch) {
  const std::vector<kit::store::TestHashes> tests = kit::test_hashes(batch.options.tests, *batch.options.problem);
  for (const kit::Contestant& c : batch.contestants)
    batch.identities.push_back(kit::identify_program(c, batch.options, tests));
  return kit::test_files(batch.options.tests, *batch.options.problem);
}

// The round's header and what it expects into the store; false, said, when the store cannot
// be written.
bool begin_store(kit::RoundStore& store, const kit::Results& header, kit::Batch& batch,
                 const std::vector<kit::store::TestFile>& files) {
  std::vector<kit::store::Entry> entries;
  for (std::size_t k = 0; k < batch.contestants.size(); ++k)
    entries.push_back({batch.contestants[k].name, batch.options.problem->name, kit::store::key_of(batch.identities[k])});
  batch.store = store.path();
  return store.begin("grade", header, entries, files);
}

// What the batch graded, as the store holds it, to standard output and the files; `gathered`:
// whether every worker's result was read.
int finish_batch(const GradeOptions& g, kit::RoundStore& store, const kit::Batch& batch, kit::Results& results,
                 bool gathered) {
  int status = gathered ? 0 : 1;
  kit::Results kept;
  if (store.load("grade", kept)) results = kept;
  else status = 1;
  if (batch.contestants.size() > 1) print_ranking(results);
  if (!kit::write_results("grade", results, g.run.json_file, g.run.html_file, g.run.csv_file)) status = 1;
  if (std::fflush(stdout) != 0 || !kit::report_failures(results)) status = 1;
  return status;
}

// A package's validators built and its tests checked by them, before any contestant runs, as
// the first run slot's user; false, each fault said, when it cannot be graded.
bool prepare(const GradeOptions& g, kit::Batch& batch, const std::string& work, std::string& time_said) {
  kit::Options& o = batch.options;
  o.identity.uid = static_cast<uid_t>(g.run.uid_base);
  o.identity.gid = static_cast<gid_t>(g.run.uid_base);
  o.identity.cancel_fd = kit::pool::cancel_fd();
  std::vector<std::string> errors;
  const bool derive = !g.run.time_given && !o.package->limits.time_limit_s;
  if (kit::prepare_package(o, work, g.run.validate, errors) &&
      (!derive || kit::derive_time_limit(o, work + "/timing", time_said, errors)))
    return true;
  if (kit::pool::cancelled()) return false;
  for (const std::string& e : errors) std::fprintf(stderr, "kit grade: %s\n", kit::printable(e).c_str());
  std::fprintf(stderr, "kit grade: the package cannot be graded: nothing was run\n");
  return false;
}

}  // namespace

int grade_command(int argc, char** argv) {
  // An interrupt from the start on is the kit's to handle: it ends the runs and removes what
  // the set-up made (control groups, the scratch folder) instead of leaving them behind.
  kit::pool::install_interrupt();
  GradeOptions g;
  if (!read_options(argc, argv, g)) return 0;
  // Everything is checked before anything runs.
  bool broken = false;
  kit::Options o = grading_of(g, broken);
  if (broken) return 1;
  std::vector<kit::Contestant> contestants = contestants_of(g);
  o.kit_bin = kit::kit_bin_dir();
  if (!o.package) kit::check_kit_tools("grade", o.kit_bin, {o.problem->grader_program, "score-report"});
  kit::check_run_slots("grade", g.run);
  if (!kit::check_outputs("grade", g.run)) return 2;
  const kit::SandboxCheckWait checking = kit::start_sandbox_check(g.run.no_sandbox);
  kit::RoundStore store;
  o.identity.isolate = !g.run.no_sandbox;
  o.identity.drop = geteuid() == 0;
  kit::Batch batch = {contestants, o, g.run.jobs, g.run.uid_base, "", "", {}};
  // A kit problem's tests checked, and everything hashed, side by side. A package is hashed
  // once it is ready: its time limit may come from its own submissions' runs.
  std::future<std::vector<kit::store::TestFile>> identified;
  if (!o.package) {
    identified = kit::begin_work([&batch] { return identify_batch(batch); });
    if (!kit::check_tests_first("grade", g.run, *o.problem, o.tests)) return 1;
  }

  // What holds on this machine, checked before anything runs; each missing protection is one
  // line here and one entry in the results.
  kit::Results results;
  results.command = "grade";
  results.kit_version = kit::kit_version;
  results.started = kit::utc_now();
  results.validated = g.run.validate;
  results.title = g.run.title;
  if (int status = kit::set_up_sandbox("grade", g.run.no_sandbox, results.sandbox)) return status;
  // The store is locked after the sandbox's checks: a process that a check leaves behind,
  // were the kit killed in them, then holds no lock of the store.
  if (int held = store.take("grade", kit::store_of(g.run))) return held;
  kit::UidLocks uids;
  if (!kit::take_run_uids("grade", g.run, uids)) return 1;
  batch.uid_base = g.run.uid_base;  // the slots' ids as taken, which another kit may have moved
  kit::WorkDir work;
  if (!kit::make_scratch("grade", work)) return 1;
  // A package is made ready (and its time limit found) before the store keys its runs by it.
  // An interrupt meanwhile ends the round as any interrupt does.
  std::string time_said;
  if (o.package && (!prepare(g, batch, work.path(), time_said) || kit::pool::cancelled())) {
    kit::sandbox::finish();
    kit::remove_scratch("grade", work);
    if (!kit::pool::cancelled()) return 1;
    std::fputs(store.interrupted("grade").c_str(), stdout);
    return 130;
  }
  const std::vector<kit::store::TestFile> files = o.package ? identify_batch(batch) : identified.get();
  results.problems.push_back({o.problem->name, static_cast<int>(o.tests.size()), kit::limits_record(batch.options.limits)});
  if (!begin_store(store, results, batch, files)) return 2;
  if (!time_said.empty()) std::printf("kit: %s: %s\n", o.problem->name, time_said.c_str());
  batch.options.identity.cancel_fd = kit::pool::cancel_fd();
  if (kit::pool::cancelled()) {
    kit::sandbox::finish();
    kit::remove_scratch("grade", work);
    std::fputs(store.interrupted("grade").c_str(), stdout);
    return 130;
  }
  batch.work = work.path();
  // What is graded is shown as it comes, in the batch's order.
  const std::string unchecked = kit::unchecked_line(g.run);
  std::fwrite(unchecked.data(), 1, unchecked.size(), stdout);
  std::fflush(stdout);
  kit::board::open(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(g.run.jobs), contestants.size())));
  kit::grade_batch(batch, kit::board::print);
  kit::board::finish();
  const bool interrupted = kit::pool::cancelled();

  int status = 0;
  if (!interrupted) {
    // The workers' results read, the slots' groups and the scratch folder go while the round
    // is read back from the store and shown.
    std::vector<std::string> text;
    const bool gathered = kit::gather_batch(batch, results, text);
    std::future<bool> tidied = kit::begin_work([&work] {
      kit::sandbox::finish();
      return kit::remove_scratch("grade", work);
    });
    status = finish_batch(g, store, batch, results, gathered);
    if (!tidied.get()) status = 1;
  } else {
    kit::sandbox::finish();
    std::fputs(store.interrupted("grade").c_str(), stdout);
    if (!kit::remove_scratch("grade", work)) status = 1;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  return interrupted ? 130 : status;
}

// kit contest: a whole round in one command.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "problems/problems.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "cmd/outputs.h"
#include "record/changes.h"
#include "judge/board.h"
#include "judge/identity.h"
#include "judge/contest.h"
#include "judge/package_check.h"
#include "judge/pool.h"
#include "judge/similar_round.h"
#include "judge/toolchain.h"
#include "sandbox/sandbox.h"

namespace {

// The kit's languages as the help shows them: name, compile command with its standard put in,
// extensions, and the run command where it is not the program itself.
std::string languages_help(const std::vector<kit::Language>& langs) {
  std::string s;
  const std::string indent = "                           ";
  for (const kit::Language& l : langs) {
    std::string compile = l.compile;
    if (std::size_t at = compile.find("{std}"); at != std::string::npos) compile.replace(at, 5, l.standard);
    std::string line = indent + l.name + std::string(l.name.size() < 5 ? 5 - l.name.size() : 1, ' ') + compile + "  (";
    for (std::size_t k = 0; k < l.extensions.size(); ++k) line += (k ? " " : "") + l.extensions[k];
    s += line + ")\n";
    if (l.run != "{exe}") s += indent + "     run: " + l.run + "\n";
    if (!l.source_name.empty()) s += indent + "     compiled as " + l.source_name + "\n";
  }
  return s;
}

// One source a problem, in each of the languages in turn, as a contestant hands them in.
std::string example_sources() {
  const char* const ext[] = {".cpp", ".c", ".py", ".pas", ".java"};
  std::string s;
  std::size_t i = 0;
  for (const kit::problems::Problem& p : kit::problems::all()) {
    s += (i ? ", ana/" : "ana/") + std::string(p.name) + ext[i % 5];
    ++i;
  }
  return s;
}

const char* const contest_help =
    "usage: kit contest --problems DIR --contestants DIR [OPTIONS]\n"
    "\n"
    "Grades a whole round. DIR/NAME of --problems is a problem (%s) with its tests in "
    "DIR/NAME/tests/0..9 and, optionally, its limits in DIR/NAME/limits\n"
    "(lines \"time 1\", \"wall 3\", \"memory 256\", \"output-size 16\", \"processes 64\").\n"
    "Any other sub-folder of DIR that holds a problem.yaml is an ICPC problem package, named by\n"
    "its folder and graded as kit grade --problem grades one (see kit grade --help).\n"
    "Each sub-folder of --contestants is a contestant, holding its sources named after the\n"
    "problems: %s. Each source is\n"
    "compiled once, then run on every test under limits and graded with the kit's grader; a\n"
    "compile error, or a missing source, is 0 points on every test. Prints each contestant's\n"
    "runs and score report per problem, then the scoreboard.\n"
    "A folder's name is the contestant's name as it is, letters beyond ASCII and blanks alike\n"
    "(\"Ana Maria\"); a name that is not UTF-8 text is shown with each byte outside printable\n"
    "ASCII as \\xHH.\n"
    "\n"
    "Options:\n"
    "  --problems DIR         the problems\n"
    "  --contestants DIR      the contestants' folders\n"
    "  --contestants-file FILE\n"
    "                         who the contestants are: CSV (RFC 4180, UTF-8) with the header\n"
    "                         line folder,name,school and a line per folder; the scoreboard,\n"
    "                         the page and its sheets show each full name and school. A\n"
    "                         folder the file lacks, or a line with no folder, is a warning\n"
    "  --title TEXT           the round's title, at the top of the page and of each sheet\n"
    "  -j, --jobs N           contestants graded at a time (default 1)\n"
    "  --json FILE            also write every result, per contestant, problem and test, to FILE\n"
    "  --html FILE            also write the same results as one page that stands alone to FILE\n"
    "  --csv FILE             also write the scoreboard and one row per test as CSV to FILE\n"
    "                         (the columns are those of kit results --help)\n"
    "  --store FILE           the results store, an SQLite database that keeps each test's run\n"
    "                         as soon as it is graded, with the first 64 KiB of its output\n"
    "                         (default: kit-results.db in the working folder); kit results\n"
    "                         renders it at any time, and shows one run for an appeal\n"
    "  --time S, --wall S, --memory MIB, --output-size MIB, --processes N\n"
    "                         the limits of a run where a problem's limits file says nothing\n"
    "                         (defaults 1 s, 2 x CPU + 1 s, 256 MiB, 16 MiB, 64)\n"
    "  --compile LANG=COMMAND the compile command of LANG; {src} is the source, {exe} the\n"
    "                         program, {dir} the build folder, {name} the source's name without\n"
    "                         its extension, {std} the language's standard. The kit's own\n"
    "                         (--print-languages shows them whole):\n"
    "%s"
    "  --run LANG=COMMAND     how LANG's program runs (default {exe})\n"
    "  --cpp-std STD          the C++ standard as g++ names it, as c++20 (default gnu++17)\n"
    "  --languages FILE       more languages, or changes to the kit's, from a JSON file in the\n"
    "                         form --print-languages prints: an entry names a language and\n"
    "                         gives its extensions, compile and run commands, and what its\n"
    "                         compiler needs (compile_memory MiB, compile_processes)\n"
    "  --print-languages      print the kit's own languages in that form, and exit\n"
    "  --similar PERCENT      after the round, name on standard error (and in --json, as\n"
    "                         \"similar\") the pairs of contestants whose sources for a problem\n"
    "                         are at least PERCENT alike once comments, blanks and names are\n"
    "                         left out (default 70): a hint for the jury, never a verdict\n"
    "  --no-similar           no such check\n"
    "  --compile-time S       CPU time of one compilation (default 30; wall time twice that)\n"
    "  --compile-memory MIB   memory of one compilation (default 2048)\n"
    "  --uid-base N           the contestant of run slot K (0 to jobs - 1), and its compiler,\n"
    "                         run as uid and gid N + K; the ids must belong to nobody else.\n"
    "                         Each kit run locks its ids (under /run/kit) while it runs:\n"
    "                         without --uid-base it takes the first free ones from 60000,\n"
    "                         with it those or none (exit 1)\n"
    "  --accept-exit-code     take any exit code as a normal end, for programs whose exit\n"
    "                         code is left to chance (old DOS compilers' programs); a signal\n"
    "                         is still a runtime error\n"
    "  --regrade CONTESTANT[/PROBLEM[/TEST]]\n"
    "                         grade these runs again whatever the store holds (a part empty or\n"
    "                         * stands for any: --regrade ana, --regrade ana/PROBLEM,\n"
    "                         --regrade '*/PROBLEM/3'); may be given again. After the\n"
    "                         scoreboard, \"== regrade\" lists each contestant whose runs\n"
    "                         changed since the round before (what they gained or lost, test\n"
    "                         by test), then the totals; the runs replaced stay in the store\n"
    "  --no-validate          grade without first checking the tests; the results say so\n"
    "  --max-input-size MIB, --max-answer-size MIB\n"
    "                         the most a test's input or reference answer may hold (default\n"
    "                         64 and 16); a larger one is refused before anything runs\n"
    "  --no-sandbox           compile and run without the sandbox (where it cannot be set up):\n"
    "                         the contestants then see the host and can harm it\n"
    "  -h, --help             show this help\n"
    "\n"
    "Before anything is compiled or run, every test of every problem is checked: an input\n"
    "that breaks the problem's rules, or a reference answer its grader cannot read, is printed\n"
    "as FILE:LINE:COLUMN: rule and nothing runs (exit 1). A run that ends by a signal or with\n"
    "an exit code other than 0 is a runtime error, 0 points. A run the sandbox cannot start is\n"
    "tried 3 times, then is the kit's failure (KIT FAILURE), as is a grader that cannot read\n"
    "a reference answer; the rest of the round is graded, and a line \"kit: failed:\n"
    "CONTESTANT PROBLEM test N: why\" for each ends the output.\n"
    "\n"
    "Each contestant's runs and reports are printed as soon as it and every contestant before\n"
    "it are graded, in the order of the round; Ctrl-C prints those finished and how to go on.\n"
    "The same command run again (after Ctrl-C, a killed kit or a crash) takes from the store\n"
    "every run graded before with the same source, test, limits, options and kit version, and\n"
    "grades only the rest (a problem cut short is compiled again, and run on its missing\n"
    "tests): the scores are those of a round never stopped.\n"
    "Every output file and the store are checked writable before anything is compiled (exit\n"
    "2 when one is not), and the store is locked against another kit (exit 1 while one holds it).\n"
    "\n"
    "Exit status: 0 when everything was graded and reported; 1 when a test is broken, or a\n"
    "grader, the report, the sandbox or the kit's own preparation failed; 2 for bad use (nothing is run then); 130 when interrupted.\n";

[[noreturn]] void usage_error(const std::string& text) { kit::usage_error("contest", text); }

struct ContestOptions {
  std::string problems, contestants, people_file;
  kit::RunOptions run;  // its limits are those of a run where a problem's limits file says nothing
  // The command line's changes to the languages, made once a languages file is read.
  std::vector<std::pair<std::string, std::string>> commands;  // --compile or --run, LANG=COMMAND
  std::string cpp_std;
  int similar = 70;  // the least figure of a pair of similar sources shown; 0: no check
};

// The compile options of the command line into `o` and `c`; false when the option is none of
// them.
bool take_compile_option(kit::CommandLine& line, ContestOptions& o, kit::Contest& c) {
  const std::string& key = line.key();
  std::string error;
  if (key == "--compile-time") {
    kit::Limits l;
    if (!kit::set_limit("time", line.value(), l, error)) usage_error("--compile-" + error);
    c.compile_limits.cpu_s = l.cpu_s;
    c.compile_limits.wall_s = 2 * l.cpu_s;
  } else if (key == "--compile-memory") {
    if (!kit::set_limit("memory", line.value(), c.compile_limits, error)) usage_error("--compile-" + error);
  } else if (key == "--regrade") {
    kit::Regrade r;
    if (!kit::parse_regrade(line.value(), r, error)) usage_error("--regrade: " + error);
    c.regrade.push_back(r);
  } else if (key == "--compile" || key == "--run") {
    o.commands.emplace_back(key, line.value());
  } else if (key == "--cpp-std") {
    o.cpp_std = line.value();
  } else if (key == "--similar") {
    o.similar = kit::similar_percent(line);
  } else if (key == "--no-similar") {
    o.similar = 0;
  } else if (key == "--languages") {
    if (!kit::read_languages(line.value(), c.languages, error)) usage_error(error);
  } else {
    return false;
  }
  return true;
}

// The command line into `o` and `c`; false when it asked for the help, which is then printed.
bool read_options(int argc, char** argv, ContestOptions& o, kit::Contest& c) {
  for (kit::CommandLine line("contest", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "-h" || a == "--help") {
      std::printf(contest_help, kit::problems::names(kit::problems::any, " or\n").c_str(), example_sources().c_str(),
                  languages_help(c.languages).c_str());
      return false;
    }
    const std::string& key = line.key();
    if (key == "--problems") o.problems = line.value();
    else if (key == "--contestants") o.contestants = line.value();
    else if (key == "--contestants-file") o.people_file = line.value();
    else if (a == "--print-languages") return std::fputs(kit::default_languages_json(), stdout), false;
    else if (!kit::take_run_option(line, o.run) && !take_compile_option(line, o, c)) usage_error("unknown option " + a);
  }
  std::string error;
  for (const auto& [key, given] : o.commands)
    if (!kit::override_command(c.languages, given, key == "--run", error)) usage_error(key + ": " + error);
  if (!o.cpp_std.empty() && !kit::set_standard(c.languages, "cpp", o.cpp_std, error)) usage_error("--cpp-std " + error);
  return true;
}

// A compiler the machine lacks is the organiser's to mend, not a contestant's compile error:
// the round is refused before anything runs.
void check_compilers(const kit::Contest& c) {
  std::set<std::string> checked;
  for (std::size_t k = 0; k < c.contestants.size(); ++k)
    for (const kit::Source& s : c.sources[k]) {
      if (!s.language || !checked.insert(s.language->name).second) continue;
      const kit::Toolchain t = kit::find_toolchain(*s.language, false);
      if (!t.missing.empty()) usage_error(s.language->name + " " + t.missing + ", needed for " + kit::printable(s.path));
    }
}

// The round as the command line gives it, checked before anything runs; false, said, when a
// test folder is one no grader could number.
bool prepare(const ContestOptions& o, kit::Contest& c, std::vector<kit::Person>& people) {
  if (o.problems.empty()) usage_error("--problems is missing");
  if (o.contestants.empty()) usage_error("--contestants is missing");
  std::string error;
  bool broken = false;
  c.problems = kit::find_problems(o.problems, o.run.limits, error, &broken);
  if (broken) {
    std::fprintf(stderr, "kit contest: %s: nothing was run\n", error.c_str());
    return false;
  }
  if (!error.empty()) usage_error(error);
  if (!kit::find_contestants(o.contestants, c, error)) usage_error(error);
  if (!o.people_file.empty()) people = kit::people_of_file("contest", o.people_file, c.contestants);
  check_compilers(c);
  c.kit_bin = kit::kit_bin_dir();
  for (const kit::ContestProblem& p : c.problems)
    if (!p.package) kit::check_kit_tools("contest", c.kit_bin, {p.problem->grader_program, "score-report"});
  kit::check_run_slots("contest", o.run);
  c.jobs = o.run.jobs;
  c.accept_exit_code = o.run.accept_exit_code;
  return true;
}

// Every problem's test files, for appeals.
std::vector<kit::store::TestFile> round_test_files(const kit::Contest& c) {
  std::vector<kit::store::TestFile> files;
  for (const kit::ContestProblem& p : c.problems) {
    std::vector<kit::store::TestFile> more = kit::test_files(p.tests, *p.problem);
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

// How an interrupted round goes on, after what it finished; 130.
int interrupted_round(kit::RoundStore& store) {
  const std::string line = store.interrupted("contest");
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 130;
}

// The round's outputs, the record read back from the store: the end of a round and kit
// results render the same.
int finish_round(const kit::RunOptions& run, kit::RoundStore& store, kit::Results& results, bool failed,
                 const kit::Results* before, const std::vector<kit::SimilarPair>& similar) {
  kit::Results kept;
  if (std::getenv("KIT_BENCH_NO_STORE")) kept = results;
  else if (store.load("contest", kept)) results = kept;
  else failed = true;
  std::string board = kit::scoreboard_text(results);
  std::fwrite(board.data(), 1, board.size(), stdout);
  if (before) {
    std::printf("== regrade\n");
    for (const std::string& line : kit::change_lines(*before, results)) std::printf("%s\n", line.c_str());
  }
  int status = failed ? 1 : 0;
  if (!kit::write_results("contest", results, run.json_file, run.html_file, run.csv_file, similar)) status = 1;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  // The hint goes to standard error: standard output stays the grading's alone.
  std::fputs(kit::similar_text(similar).c_str(), stderr);
  if (!kit::report_failures(results)) status = 1;
  return status;
}

// Each package's validators built and its tests checked by them, before any contestant runs,
// as the first run slot's user; false, each fault said, when one cannot be graded.
bool prepare_packages(const ContestOptions& o, kit::Contest& c) {
  bool ok = true;
  for (std::size_t k = 0; k < c.problems.size(); ++k) {
    kit::ContestProblem& cp = c.problems[k];
    if (!cp.package) continue;
    kit::Options p;
    p.package = cp.package.get();
    p.identity = c.identity;
    p.identity.uid = static_cast<uid_t>(c.uid_base);
    p.identity.gid = static_cast<gid_t>(c.uid_base);
    p.tests = cp.tests;
    p.limits = cp.limits;
    std::vector<std::string> errors;
    const std::string work = c.work + "/package-" + std::to_string(k);
    std::string said;
    const bool derive = !o.run.time_given && !cp.package->limits.time_limit_s;
    if (kit::prepare_package(p, work, o.run.validate, errors) &&
        (!derive || kit::derive_time_limit(p, work + "/timing", said, errors))) {
      cp.validator = p.validator;
      cp.validator_binds = p.validator_binds;
      cp.limits = p.limits;
      if (!said.empty()) std::printf("kit: %s: %s\n", cp.problem->name, said.c_str());
      continue;
    }
    if (kit::pool::cancelled()) return false;
    for (const std::string& e : errors) std::fprintf(stderr, "kit contest: %s\n", kit::printable(e).c_str());
    ok = false;
  }
  if (!ok) std::fprintf(stderr, "kit contest: a package cannot be graded: nothing was run\n");
  return ok;
}

}  // namespace

int contest_command(int argc, char** argv) {
  // An interrupt from the start on is the kit's to handle, as kit grade does.
  kit::pool::install_interrupt();
  ContestOptions o;
  kit::Contest c;
  c.languages = kit::default_languages();
  c.compile_limits = kit::compile_limits();
  if (!read_options(argc, argv, o, c)) return 0;
  std::vector<kit::Person> people;
  if (!prepare(o, c, people)) return 1;
  if (!kit::check_outputs("contest", o.run)) return 2;
  const kit::SandboxCheckWait checking = kit::start_sandbox_check(o.run.no_sandbox);
  kit::RoundStore store;
  c.identity.isolate = !o.run.no_sandbox;
  c.identity.drop = geteuid() == 0;
  // Every problem's tests are checked before any contestant of any problem runs.
  bool tests_ok = true;
  for (const kit::ContestProblem& p : c.problems)
    if (!p.package) tests_ok = kit::check_tests_first("contest", o.run, *p.problem, p.tests) && tests_ok;
  if (!tests_ok) return 1;

  // What holds on this machine, checked before anything runs, as kit grade does.
  if (int status = kit::set_up_sandbox("contest", o.run.no_sandbox, c.protections)) return status;
  // The store is locked after the sandbox's checks: a process that a check leaves behind,
  // were the kit killed in them, then holds no lock of the store.
  if (int held = store.take("contest", kit::store_of(o.run))) return held;
  kit::UidLocks uids;
  if (!kit::take_run_uids("contest", o.run, uids)) return 1;
  c.uid_base = o.run.uid_base;
  kit::WorkDir work;
  if (!kit::make_scratch("contest", work)) return 1;
  c.work = work.path();
  c.identity.cancel_fd = kit::pool::cancel_fd();
  // The packages are made ready (and their time limits found) before the store keys the
  // round by them. An interrupt meanwhile ends the round as any interrupt does.
  if (!prepare_packages(o, c) || kit::pool::cancelled()) {
    kit::sandbox::finish();
    kit::remove_scratch("contest", work);
    return kit::pool::cancelled() ? interrupted_round(store) : 1;
  }
  kit::identify_contest(c);
  c.store = store.path();
  // For the benchmark alone (scripts/bench): the workers grade without the store, to weigh
  // what it costs. The round's record is then the workers' own, and nothing is resumed.
  if (std::getenv("KIT_BENCH_NO_STORE")) c.store.clear();
  kit::Results header = kit::contest_header(c);
  header.validated = o.run.validate;
  header.title = o.run.title;
  header.people = people;
  // A regrade lists what changed since the round the store held before.
  kit::Results before;
  if (!c.regrade.empty()) store.load_quietly(before);
  if (!store.begin("contest", header, kit::contest_entries(c), round_test_files(c))) return 2;
  if (kit::pool::cancelled()) {
    kit::sandbox::finish();
    kit::remove_scratch("contest", work);
    return interrupted_round(store);
  }

  std::vector<std::string> text;
  bool failed = false;
  // Each contestant's runs and reports are shown as soon as they and all before them are done.
  const std::string unchecked = kit::unchecked_line(o.run);
  std::fwrite(unchecked.data(), 1, unchecked.size(), stdout);
  std::fflush(stdout);
  kit::board::open(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(c.jobs), c.contestants.size())));
  kit::Results results = kit::run_contest(c, text, failed, kit::board::print);
  kit::board::finish();
  results.validated = o.run.validate;
  results.title = o.run.title;
  results.people = people;
  const bool interrupted = kit::pool::cancelled();
  if (interrupted) {
    kit::sandbox::finish();
    kit::remove_scratch("contest", work);
    return interrupted_round(store);
  }
  // The slots' groups and the scratch folder go while the round is read back and shown.
  std::future<bool> tidied = kit::begin_work([&work] {
    kit::sandbox::finish();
    return kit::remove_scratch("contest", work);
  });
  const std::vector<kit::SimilarPair> similar =
      o.similar > 0 ? kit::similar_in_round(c, o.similar) : std::vector<kit::SimilarPair>{};
  const int status = finish_round(o.run, store, results, failed, c.regrade.empty() ? nullptr : &before, similar);
  return tidied.get() ? status : 1;
}

/*
 * Turns command-line arguments into checked run options and does the steps commands share around a
 * run, from checking the tests and the sandbox to writing the results. CommandLine walks argv, and
 * the take_..._option functions either consume an option or return false, so a command can chain
 * them after its own. Bad use is thrown as UsageError, while most other failures are printed here
 * and handed back as false or a status. The sandbox check may run in the background: its result
 * waits in one future shared by the process until check_sandbox takes it.
 */
#include "cmd/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <set>

#include "base/own_file.h"
#include "base/problem_file.h"
#include "base/units.h"
#include "cmd/outputs.h"
#include "judge/limits.h"
#include "judge/pool.h"
#include "judge/precheck.h"
#include "judge/similar_round.h"
#include "record/csv.h"
#include "record/html.h"
#include "record/people.h"
#include "sandbox/sandbox.h"

namespace kit {

namespace {

// The highest uid a run slot may have: far below the 32-bit ids the kernel reserves.
constexpr double max_uid = 4000000000.0;

// The option's value as a whole number from `lo` to `hi`; bad use with `message` otherwise.
double whole_option(CommandLine& line, double lo, double hi, const char* message) {
  // A double holds every whole number up to the highest uid exactly, so comparing with floor is a
  // sound test: 2.5 has floor 2 and is refused, 2 passes.
  double v = 0;
  if (!number(line.value(), lo, hi, v) || v != std::floor(v)) line.bad(message);
  return v;
}

}  // namespace

// False means that the option is not one of these two, and its value is then unread, so the caller
// can offer the line to another reader.
bool take_bound_option(CommandLine& line) {
  const std::string& key = line.key();
  if (key != "--max-input-size" && key != "--max-answer-size") return false;
  const double mib = whole_option(line, 1, 4096, (key + " takes whole MiB from 1 to 4096").c_str());
  // The bound is handed to problem_file and not kept in RunOptions, so it holds for the process
  // and not for one set of options.
  problem_file::set_bound(key == "--max-input-size" ? problem_file::Kind::input : problem_file::Kind::answer,
                          mib_to_bytes(static_cast<long long>(mib)));
  return true;
}

// False means that no run option has this key; nothing is consumed then, and the caller decides
// whether it is bad use. A known option with a bad value does not come back as false but goes to
// line.bad.
bool take_run_option(CommandLine& line, RunOptions& o) {
  const std::string& key = line.key();
  if (take_bound_option(line)) return true;
  if (key == "--json") o.json_file = line.value();
  else if (key == "--html") o.html_file = line.value();
  else if (key == "--csv") o.csv_file = line.value();
  else if (key == "--store") o.store_file = line.value();
  else if (key == "--title") o.title = title_value(line);
  else if (key == "--no-sandbox") o.no_sandbox = true;
  else if (key == "--accept-exit-code") o.accept_exit_code = true;
  else if (key == "--no-validate") o.validate = false;
  else if (key == "--uid-base") {
    o.uid_base =
        static_cast<long>(whole_option(line, 1, max_uid, "--uid-base takes a whole number from 1 to 4000000000"));
    // This tells an id the user asked for from the default, even when both are the same number:
    // take_run_uids passes it on to the locking and words its error by it.
    o.uid_base_given = true;
  }
  else if (key == "-j" || key == "--jobs")
    o.jobs = static_cast<int>(whole_option(line, 1, 256, "--jobs takes a whole number from 1 to 256"));
  else if (key.rfind("--", 0) != 0 || !find_limit(key.substr(2))) return false;
  else {
    // The branch before this one has tested for the leading "--", without which substr(2) would
    // throw on a key of one character. What is left names a limit: --time is looked up as "time".
    std::string error;
    if (!set_limit(key.substr(2), line.value(), o.limits, error)) line.bad("--" + error);
    // value() moves to the next argument but leaves the key alone, so `key` still names the
    // option. The flag lets kit grade skip deriving a package's time limit when the user gave one.
    if (key == "--time") o.time_given = true;
  }
  return true;
}

std::string title_value(CommandLine& line) {
  const std::string t = line.value();
  if (!readable_utf8(t)) line.bad("--title must be UTF-8 text without control characters: " + printable(t));
  // The limit counts bytes and not letters: a title of 101 two-byte characters has 202 bytes and
  // is refused.
  if (t.size() > 200) line.bad("--title may hold at most 200 bytes, not " + std::to_string(t.size()));
  return t;
}

// Returns the people whose folder is among `folders`, in the file's order. A mismatch either way
// is only a warning; a file that cannot be read is bad use.
std::vector<Person> people_of_file(const char* command, const std::string& file, const std::vector<std::string>& folders) {
  std::vector<Person> all, kept;
  std::string error;
  if (!read_people(file, all, error)) usage_error(command, "the contestants file " + error);
  std::set<std::string> named;
  for (const Person& p : all) {
    // Each name is recorded whether or not its folder exists; the second loop uses the set to find
    // folders that the file leaves out.
    named.insert(p.folder);
    if (std::find(folders.begin(), folders.end(), p.folder) != folders.end()) kept.push_back(p);
    else
      std::fprintf(stderr, "kit %s: warning: the contestants file names %s, which is no contestant's folder\n", command,
                   shown_name(p.folder).c_str());
  }
  for (const std::string& f : folders)
    if (!named.count(f))
      std::fprintf(stderr, "kit %s: warning: %s is not in the contestants file: shown by its folder's name alone\n",
                   command, shown_name(f).c_str());
  return kept;
}

int similar_percent(CommandLine& line) {
  return static_cast<int>(whole_option(line, 1, 100, "--similar takes a whole number of percent from 1 to 100"));
}

bool check_tests_first(const char* command, const RunOptions& o, const problems::Problem& p,
                       const std::vector<Test>& tests) {
  // With --no-validate this counts as passed and says nothing; unchecked_line gives the notice
  // that the caller prints.
  if (!o.validate) return true;
  const std::vector<prep::Violation> broken = check_tests(p, tests);
  for (const prep::Violation& v : broken) std::fprintf(stderr, "%s\n", printable(prep::format(v)).c_str());
  if (broken.empty()) return true;
  std::fprintf(stderr,
               "kit %s: the tests of %s break the rules above, so nothing was run (mend them; --no-validate\n"
               "skips this check)\n",
               command, p.name);
  return false;
}

// Empty when the tests were checked, so callers can write the result without a condition.
std::string unchecked_line(const RunOptions& o) {
  return o.validate ? "" : "kit: the tests were not checked before the runs (--no-validate)\n";
}

// True when there was no failure; kit grade turns false into exit status 1.
bool report_failures(const Results& r) {
  const std::vector<std::string> lines = failure_lines(r);
  for (const std::string& l : lines) std::fprintf(stderr, "kit: failed: %s\n", l.c_str());
  return lines.empty();
}

bool executable_file(const std::string& path) {
  struct stat st;
  // access alone would accept a folder, whose execute bit means it may be entered, so the file
  // type is tested too. stat follows symbolic links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string kit_bin_dir() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for it. The link names the
  // running binary itself, so the tools are found even when kit was started through PATH or a
  // symbolic link: /a/bin/kit gives /a/bin. When it cannot be read, the working folder stands in.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  std::string s = self;
  return s.substr(0, s.rfind('/'));
}

void check_kit_tools(const char* command, const std::string& dir, const std::vector<const char*>& tools) {
  for (const char* tool : tools)
    if (!executable_file(dir + "/" + tool))
      usage_error(command, std::string("the kit's ") + tool + " is not beside kit");
}

void check_run_slots(const char* command, const RunOptions& o) {
  // The last slot runs as uid_base + jobs - 1. With base 3999999999, two jobs end exactly at the
  // highest uid and pass, three are refused. This waits until all options are read, since -j may
  // follow --uid-base.
  if (static_cast<double>(o.uid_base) + o.jobs - 1 > max_uid)
    usage_error(command, "--uid-base leaves no room for the -j slots");
}

bool take_run_uids(const char* command, RunOptions& o, UidLocks& locks) {
  // Without root no ids are locked and uid_base stays as it was.
  if (geteuid() != 0) return true;
  std::string error;
  if (!locks.take(o.uid_base, o.jobs, o.uid_base_given, static_cast<long>(max_uid), error)) {
    std::fprintf(stderr, "kit %s: %s%s\n", command, error.c_str(),
                 o.uid_base_given ? " (give another --uid-base, or none to take free ones)" : "");
    return false;
  }
  // The range taken may start elsewhere than the one asked for, so a copy of uid_base made before
  // this call must be refreshed, as kit grade does for its batch.
  o.uid_base = locks.first();
  return true;
}

namespace {

// Without these the contestant sees or reaches the host, or a compiler and a program are held
// to one process (per-process limits cannot hold a tree): nothing runs unless asked for.
bool essential(Protection::Id id) {
  // The optional protections are the ones listed, so an id added later counts as essential until
  // it is named here. Limits count as essential too, but check_sandbox sorts them out first to
  // choose the right message.
  return id != Protection::scratch && id != Protection::user && id != Protection::memory_killer;
}

// Missing isolation decides the text even when the limits are missing too. Both texts end in a
// semicolon because the last line below completes the sentence.
void refuse(const std::string& command, bool isolation) {
  if (!isolation)
    std::fprintf(stderr,
                 "kit %s: the sandbox cannot be set up here (run the kit as root, or allow user\n"
                 "namespaces), so nothing is run;\n",
                 command.c_str());
  else
    std::fprintf(stderr,
                 "kit %s: no control group the kit may use, so no limits over the whole run and\n"
                 "nothing is run: run the kit as root, or in a delegated scope of its own\n"
                 "(systemd-run --scope -p Delegate=yes kit ..., as an ordinary user\n"
                 "systemd-run --user --scope -p Delegate=yes kit ...);\n",
                 command.c_str());
  std::fprintf(stderr, "--no-sandbox runs the contestants without it, where they can harm this machine\n");
}

}  // namespace

namespace {

// At most one check is pending at a time. valid() is true from its start until get() takes the
// result.
std::future<std::vector<Protection>> started_check;

}  // namespace

// A command that returns early, for instance over a broken test, still waits here for the check to
// end. wait() leaves the result in place and does not rethrow what the check threw.
SandboxCheckWait::~SandboxCheckWait() {
  if (started_check.valid()) started_check.wait();
}

// The caller must keep the returned object in a variable: a discarded one is destroyed at once and
// waits, which undoes the running side by side.
SandboxCheckWait start_sandbox_check(bool no_sandbox) {
  if (!no_sandbox) started_check = begin_work([] { return sandbox::check(false); });
  return {};
}

// Takes the background result if there is one, else runs the check now. get() empties the future,
// so a second call would check afresh.
bool check_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections) {
  // Without the sandbox nothing of it is tried: each protection is named as turned off.
  protections = no_sandbox ? sandbox::unchecked() : started_check.valid() ? started_check.get() : sandbox::check(false);
  bool isolation = true, limits = true;
  for (Protection& p : protections) {
    if (no_sandbox) p.detail = "turned off by --no-sandbox";
    if (!p.held) {
      std::fprintf(stderr, "kit %s: missing: %s: %s\n", command.c_str(), p.name.c_str(), p.detail.c_str());
      if (p.id == Protection::limits) limits = false;
      else if (essential(p.id)) isolation = false;
    }
  }
  // Each missing protection has been printed by now, but only missing isolation or limits stop the
  // command. If just the scratch protection is missing, its line appears and the run goes on;
  // under --no-sandbox nothing is refused.
  if ((!isolation || !limits) && !no_sandbox) {
    refuse(command, isolation);
    return false;
  }
  return true;
}

int set_up_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections) {
  if (!pool::cancelled() && check_sandbox(command, no_sandbox, protections)) return 0;
  // The interrupt is asked about again because it may have come during the check and made it fail;
  // it is then reported as an interruption and not as status 2.
  return pool::cancelled() ? RoundStore::interrupted_in_set_up(command.c_str()) : 2;
}

namespace {

// What a killed kit of the same command left is removed; nothing else ever would.
void sweep_stale_scratch(const std::string& command) {
  const int stale = remove_stale_scratch("kit-" + command);
  if (stale > 0)
    std::fprintf(stderr, "kit %s: removed %d scratch folder%s left by a kit that was killed\n", command.c_str(), stale,
                 stale == 1 ? "" : "s");
}

}  // namespace

// On false the reason has been printed. An empty `error` means that the folder was made but could
// not be marked, which is how the message tells the two failures apart.
bool make_scratch(const std::string& command, WorkDir& work) {
  std::string error;
  sweep_stale_scratch(command);
  if (!work.make("kit-" + command, error) || !work.mark_owner()) {
    std::fprintf(stderr, "kit %s: %s\n", command.c_str(),
                 error.empty() ? ("cannot mark the scratch folder " + work.path() + " as this kit's").c_str()
                               : error.c_str());
    return false;
  }
  // Mode 0711 lets other users pass through the folder without listing it, so a run under a slot's
  // own uid can reach its place below by name. chmod sets it whatever the umask is.
  chmod(work.path().c_str(), 0711);
  // A killed kit's workers, or a process one of them left behind, never keep its folder
  // from being taken for stale: the mark is the kit's alone.
  pool::not_in_workers(work.owner_fd());
  return true;
}

bool remove_scratch(const std::string& command, WorkDir& work) {
  const std::string path = work.path();
  // Swept again at the end: a killed kit's workers die a moment after it, and while one
  // lives it holds its kit's mark, so that a kit started at once leaves that folder alone.
  sweep_stale_scratch(command);
  if (work.remove()) return true;
  std::fprintf(stderr, "kit %s: cannot remove %s\n", command.c_str(), path.c_str());
  return false;
}

bool write_results(const std::string& command, const Results& r, const std::string& json, const std::string& html,
                   const std::string& csv, const std::vector<SimilarPair>& similar) {
  // Each output is paired with a function, so a format is rendered only when its file was asked
  // for. The similar pairs go into the JSON alone.
  const std::pair<const std::string&, std::function<std::string()>> outputs[] = {
      {json, [&] { return with_similar(to_json(r), similar); }},
      {html, [&] { return to_html(r); }},
      {csv, [&] { return to_csv(r); }}};
  bool ok = true;
  for (const auto& [file, render] : outputs) {
    if (file.empty()) continue;
    std::string why;
    // A failed file does not stop the others: each is tried, and the result is false if one
    // failed.
    if (!own_file::write_output(file, render(), why)) {
      std::fprintf(stderr, "kit %s: cannot write %s: %s\n", command.c_str(), file.c_str(), why.c_str());
      ok = false;
    }
  }
  return ok;
}

// Never returns, and callers count on that by going straight on after the call without a return of
// their own.
void usage_error(const char* command, const std::string& text) { throw UsageError(command, text); }

std::string usage_text(const UsageError& e) {
  // Only the first line gets the "kit COMMAND: " prefix, so a text of several lines must bring it
  // for the rest.
  return "kit " + e.command() + ": " + e.text() + "\n(see kit " + e.command() + " --help)\n";
}

bool CommandLine::next() {
  if (++i_ >= argc_) return false;
  arg_ = argv_[i_];
  std::size_t eq = arg_.find('=');
  // Only arguments starting with "--" are split, at the first equals sign: --title=a=b has key
  // --title and value a=b, while -j=4 stays whole. Without a split, key and argument are equal,
  // which value() relies on.
  key_ = arg_.rfind("--", 0) == 0 && eq != std::string::npos ? arg_.substr(0, eq) : arg_;
  return true;
}

// Call it once per option, since in the separate form each call moves on by one argument. "--out="
// yields an empty value and does not take the next argument.
std::string CommandLine::value() {
  if (key_ != arg_) return arg_.substr(key_.size() + 1);
  if (i_ + 1 >= argc_) bad(key_ + " needs a value");
  return argv_[++i_];
}

std::vector<std::string> CommandLine::rest() {
  std::vector<std::string> r(argv_ + i_ + 1, argv_ + argc_);
  // Marks the line as used up, so a later next() returns false. When "--" is the last argument the
  // result is empty.
  i_ = argc_;
  return r;
}

}  // namespace kit

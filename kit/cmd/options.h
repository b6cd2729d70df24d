// What the kit's commands share on their command lines: numbers, limits, programs, and where
// the kit's own programs are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/uid_lock.h"
#include "base/work.h"
#include "base/workdir.h"
#include "judge/grade.h"
#include "judge/limits.h"
#include "judge/similar.h"
#include "judge/run.h"
#include "record/results.h"

namespace kit {

// Bad use of `kit COMMAND`. Thrown wherever it is found and caught once, by kit's main,
// which prints "kit COMMAND: TEXT" and where to read more on standard error and exits 2:
// nothing below the command's top level decides how the kit ends.
class UsageError {
 public:
  UsageError(std::string command, std::string text) : command_(std::move(command)), text_(std::move(text)) {}
  const std::string& command() const { return command_; }
  const std::string& text() const { return text_; }

 private:
  std::string command_, text_;
};

// Throws the UsageError of `command` with `text`.
[[noreturn]] void usage_error(const char* command, const std::string& text);

// The message of a UsageError, as kit prints it.
std::string usage_text(const UsageError& e);

// The options of `kit COMMAND`, one at a time: "--key value" and "--key=value" alike.
class CommandLine {
 public:
  CommandLine(const char* command, int argc, char** argv) : command_(command), argc_(argc), argv_(argv) {}
  // Moves to the next argument; false after the last.
  bool next();
  // The argument as given.
  const std::string& arg() const { return arg_; }
  // Its option name: the part before the "=" of "--key=value", else the whole argument.
  const std::string& key() const { return key_; }
  // The option's value, after its "=" or else the next argument; with neither, the line is
  // bad use ("--key needs a value").
  std::string value();
  // Every argument after this one, which next() then passes over.
  std::vector<std::string> rest();
  // This command's bad use.
  [[noreturn]] void bad(const std::string& text) const { usage_error(command_, text); }

 private:
  const char* command_;
  int argc_;
  char** argv_;
  int i_ = 1;
  std::string arg_, key_;
};

// --max-input-size MIB and --max-answer-size MIB: the most a test's input or reference answer
// may hold, for this command; false for any other option.
bool take_bound_option(CommandLine& line);

// The options that kit grade and kit contest share: how many at a time, as whom, under which
// limits, with or without the sandbox, and where the results go.
struct RunOptions {
  int jobs = 1;
  long uid_base = 60000;  // run slot K runs as uid and gid uid_base + K
  bool uid_base_given = false;  // --uid-base was on the command line: those uids or none
  bool no_sandbox = false;
  bool accept_exit_code = false;  // any exit code is a normal end; a signal still is not
  bool validate = true;           // the tests checked before anything runs
  Limits limits;
  bool time_given = false;  // --time was on the command line (a package's own rule then yields)
  std::string json_file, html_file, csv_file;
  std::string store_file;  // the results store; empty: kit-results.db in the working folder
  std::string title;       // the round's title on the page; empty: none
};

// Takes the current option of `line` into `o` when it is one of RunOptions; false when it is
// not. A bad value is bad use.
bool take_run_option(CommandLine& line, RunOptions& o);

// The value of --title: UTF-8 text without control characters, at most 200 bytes; bad use
// otherwise.
std::string title_value(CommandLine& line);

// The people of the contestants file `file` that have a folder among `folders`, in the
// file's order. A bad file is bad use of `command` ("FILE:LINE: why"); a person whose folder
// is not there, and a folder the file does not name, are each one line "kit COMMAND:
// warning: ..." on standard error, and the round goes on (such a contestant is shown by the
// folder's name alone).
std::vector<Person> people_of_file(const char* command, const std::string& file, const std::vector<std::string>& folders);

// The value of --similar, the least figure of a pair of similar sources shown: a whole number
// of percent from 1 to 100; bad use otherwise.
int similar_percent(CommandLine& line);

// Checks every test of `p` (each input by the problem's validator, each reference answer by
// its comparison) unless `o` says not to, before anything runs. False when one breaks a rule:
// each rule is then one line "FILE:LINE:COLUMN: rule" on standard error, and a last one
// "kit COMMAND: ..." says that nothing was run.
bool check_tests_first(const char* command, const RunOptions& o, const problems::Problem& p,
                       const std::vector<Test>& tests);

// Where the tests were not checked first, the one line that says so ("kit: ..."), with its
// line end; empty where they were.
std::string unchecked_line(const RunOptions& o);

// One line on standard error "kit: failed: ..." for each failure of the kit's own part in
// the record; false when there was one.
bool report_failures(const Results& r);

// A regular file that may be run.
bool executable_file(const std::string& path);

// The folder of the running kit, where its graders and score-report are.
std::string kit_bin_dir();

// Bad use of `command` unless each of `tools` stands, executable, in `dir` (the kit's own
// folder).
void check_kit_tools(const char* command, const std::string& dir, const std::vector<const char*>& tools);

// Bad use of `command` when the ids of the last run slot would pass the highest uid.
void check_run_slots(const char* command, const RunOptions& o);

// As root, takes the uids of the -j run slots with locks held for the life of the kit and its
// workers, so that no other kit run on this host runs as them meanwhile: with --uid-base
// exactly those (false when one is held, naming it), else the first free ones in a row from
// 60000, which `o.uid_base` then names. False, with a line "kit COMMAND: ..." on standard
// error, when they cannot be taken. Not root, no run changes its uid: nothing is taken.
bool take_run_uids(const char* command, RunOptions& o, UidLocks& locks);

// The sandbox's protections on this machine, checked before anything runs, into
// `protections`; one line on standard error ("kit COMMAND: no ...") for each that is missing,
// all of them turned off with `no_sandbox`. False, with a line that says what to do, when one
// that keeps a contestant from the host is missing and `no_sandbox` is not set: the command
// then runs nothing.
bool check_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections);

// The sandbox's checks begun at once, in a thread of the kit's own, so that they cost the
// command no time of its own set-up (reading and checking the tests): check_sandbox then
// takes their result. Called before anything else forks; nothing with `no_sandbox`. What it
// returns waits, where the command ends before check_sandbox (bad tests, an interrupt), for
// the checks to end: none outlives the command's own objects.
struct SandboxCheckWait {
  SandboxCheckWait() = default;
  SandboxCheckWait(const SandboxCheckWait&) = delete;
  SandboxCheckWait& operator=(const SandboxCheckWait&) = delete;
  ~SandboxCheckWait();
};
[[nodiscard]] SandboxCheckWait start_sandbox_check(bool no_sandbox);

// check_sandbox as a command's set-up step, which an interrupt may cut short: 0 to go on,
// else the command's exit status, 130 (said on standard output, with how to go on) when it
// was interrupted, 2 when the sandbox is missing.
int set_up_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections);

// The command's private scratch folder, "kit-COMMAND-XXXXXX" in $TMPDIR or /tmp, which the
// contestants' users may pass through to their own folders and see nothing else in. False,
// with a line on standard error, when it cannot be made.
bool make_scratch(const std::string& command, WorkDir& work);

// Removes the scratch folder; false, with a line on standard error, when anything is left.
// Only once every worker has ended, and with it every run: nothing is removed under a
// running process.
bool remove_scratch(const std::string& command, WorkDir& work);

// The record as JSON to the file `json`, as the page to the file `html` and as CSV to the
// file `csv`, each only where it is named: all from the one record, so that they cannot
// disagree. The JSON ends with the `similar` pairs where there are any. False, with a line "kit COMMAND: cannot write FILE: why" for each, when one
// cannot be written.
bool write_results(const std::string& command, const Results& r, const std::string& json, const std::string& html,
                   const std::string& csv = "", const std::vector<SimilarPair>& similar = {});

}  // namespace kit

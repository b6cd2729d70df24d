// What the kit's commands share on their command lines: numbers, programs, and where the
// kit's own programs are.
#pragma once

#include <string>
#include <vector>

#include "record/results.h"

namespace kit {

// Bad use of `kit COMMAND`: the text and where to read more on standard error, and exit 2.
[[noreturn]] void usage_error(const char* command, const std::string& text);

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
  // bad use ("--key needs a value") and kit exits with 2.
  std::string value();
  // Every argument after this one, which next() then passes over.
  std::vector<std::string> rest();

 private:
  const char* command_;
  int argc_;
  char** argv_;
  int i_ = 1;
  std::string arg_, key_;
};

// `s` as a number from `lo` to `hi`, the whole of it.
bool number(const std::string& s, double lo, double hi, double& out);

// A regular file that may be run.
bool executable_file(const std::string& path);

// The folder of the running kit, where its graders and score-report are.
std::string kit_bin_dir();

// The sandbox's protections on this machine, checked before anything runs, into
// `protections`; one line on standard error ("kit COMMAND: no ...") for each that is missing,
// all of them turned off with `no_sandbox`. False, with a line that says what to do, when one
// that keeps a contestant from the host is missing and `no_sandbox` is not set: the command
// then runs nothing.
bool check_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections);

// The record as JSON to the file `json` and as the page to the file `html`, each only where
// it is named: both from the one record, so that they cannot disagree. False, with a line
// "kit COMMAND: cannot write FILE" for each, when one cannot be written.
bool write_results(const std::string& command, const Results& r, const std::string& json, const std::string& html);

}  // namespace kit

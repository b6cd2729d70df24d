// Black-box cases: run a built program in a fresh directory that holds exactly the case's
// files, then compare its standard output, standard error, exit code and every file it
// leaves, byte for byte.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace blackbox {

struct FileSpec {
  std::string name, bytes;
};

struct Case {
  std::string source;  // file:line where the case begins
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::vector<FileSpec> files;                          // written before the run
  std::vector<std::string> dirs;                        // made before the run
  std::vector<std::pair<std::string, std::string>> symlinks;  // name -> target
  std::vector<std::string> fifos;
  std::vector<std::pair<std::string, int>> modes;       // chmod after writing
  std::vector<std::string> immutable;                   // chattr +i
  std::vector<FileSpec> expect;                         // files that must hold these bytes
  std::vector<std::string> absent;                      // names that must not exist
  bool nocaps = false;       // run without capabilities, so permission bits hold for root
  bool console_full = false; // standard output is /dev/full
  int interrupt_ms = -1;     // send SIGINT this long after the start
  std::string out;
  std::string err;
  bool err_any = false;      // standard error must hold something, whatever it is
  int exit_code = 0;
};

// Parses a case file. Each case begins with "case NAME"; a directive is one line; a line
// that begins with white space continues the strings of the line before. Strings are in
// double quotes with \r \n \t \\ \" \xHH escapes, and "..."*N repeats one N times.
std::vector<Case> parse(const std::string& path, std::string& error);

// All cases of every *.cases file in `dir`, sorted by file name.
std::vector<Case> load_all(const std::string& dir);

// Shows bytes with CR, LF, 0x1A and every other control byte made visible.
std::string visible(const std::string& bytes);

struct Result {
  bool skipped = false;
  std::string skip_reason;
  std::vector<std::string> failures;
};

// Runs the case with the programs of `bin_dir`.
Result run(const Case& c, const std::string& bin_dir);

// A fresh, empty temporary directory; removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

std::string read_file(const std::string& path, bool* ok = nullptr);
void write_file(const std::string& path, const std::string& bytes);
// Makes `path` and every folder above it that is not there yet.
void make_dirs(const std::string& path);

// Runs `argv` in `dir` (".": a fresh empty folder) with no standard input and returns what it
// printed and its exit code (-1 when a signal ended it).
struct Ran {
  std::string command;  // argv as a shell would quote it, for failure messages
  std::string out, err;
  int code = -1;
};
Ran run_command(const std::vector<std::string>& argv, const std::string& dir = ".");

// The same in two steps, for a test that acts on the program while it runs: starts `argv` in
// `dir`, its outputs going to the files named, and returns its pid; then waits for it and
// returns its exit code (-1 when a signal ended it).
pid_t start_command(const std::vector<std::string>& argv, const std::string& dir, const std::string& out_path,
                    const std::string& err_path);
int wait_command(pid_t pid);

// The same with standard input read from `input` (a path in `dir`), as a judge feeds a checker.
Ran run_with_input(const std::string& dir, const std::string& input, std::vector<std::string> argv);

// Shows a run as a person needs it to see a fault: the command, its exit code, both outputs.
std::ostream& operator<<(std::ostream& os, const Ran& r);

// True when a process without capabilities is really stopped by permission bits here.
bool permissions_are_real();

}  // namespace blackbox

// What the writers of each package format share: the folder being written, the problem's
// tests as read and checked, and the sources of the programs a package carries.
#pragma once

#include <string>
#include <vector>

#include "export/export.h"
#include "judge/check.h"
#include "problems/problems.h"

namespace kit {

// A package folder: writes its files under `root`, and keeps the first failure. An interrupt
// stops it at the next file.
struct Writer {
  std::string root;
  std::string error;

  void folder(const std::string& path);
  void file(const std::string& path, const std::string& text, int mode = 0644);
};

// One test of the kit's, read and checked: its input valid, its answer passing the checker.
struct TestData {
  int number = 0;
  std::string dir;
  std::string input, answer;  // the files' bytes as they are
  bool sample = false;
};

struct Package {
  const ExportOptions& o;
  const problems::Problem& p;
  std::vector<TestData> tests;
};

Checker checker_of(const problems::Problem& p);

// The problem's name as its statement gives it.
std::string title_of(const problems::Problem& p);

// The checker's one file: the problem's comparison and rules, the protocol it speaks unless
// its builder names another with -DKIT_PROTOCOL.
std::string checker_source(const problems::Problem& p, const char* protocol);
std::string validator_source(const problems::Problem& p);
std::string accepted_source(const problems::Problem& p);
// The bundled wrong contestant's file name and source, made to read standard input and write
// standard output; empty when there is none.
std::string wrong_name(const problems::Problem& p);
std::string wrong_source(const problems::Problem& p);

// The limits of kit grade, which the packages carry.
double time_limit_s();
long memory_mib();
long output_mib();
// A number of seconds as the files write it: "1", "0.5".
std::string seconds(double s);

// A YAML string in double quotes.
std::string yaml_quoted(const std::string& text);

// Writes the package of each format into `w`; false with `errors` added to.
bool write_icpc(Writer& w, const Package& k, bool modern, std::vector<std::string>& errors);
bool write_cms(Writer& w, const Package& k, std::vector<std::string>& errors);

}  // namespace kit

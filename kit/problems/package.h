// A problem package in the ICPC format (legacy and 2023-07), read as outside input: its
// problem.yaml, its tests in data/ with their groups, its programs (input validators, output
// validators, submissions), and the kit's own file beside them, kit.yaml.
//
// Tests run depth first, the entries of each folder (its tests and its groups mixed) sorted by
// full file name, byte by byte ("a-b.in" before "a.in", "10.in" before "2.in"); data/sample
// before data/secret.
//
// Every file is read through problem_file.h: no link at all, no "..", no device or FIFO, each
// within its bound. A link is refused even where it would stay inside the package.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit::problems {

enum class PackageVersion { legacy, v2023_07 };

// problem.yaml's limits; what it leaves unset is unset here.
struct PackageLimits {
  std::optional<double> time_limit_s;  // 2023-07 only
  double time_multiplier = 5, time_safety_margin = 2;                         // legacy
  double ac_to_time_limit = 2.0, time_limit_to_tle = 1.5, time_resolution = 1.0;  // 2023-07
  std::optional<long> memory_mib, output_mib, validation_memory_mib;
  std::optional<double> validation_time_s;
  int validation_passes = 2;
};

struct PackageTest {
  std::string name;     // below data/, without ".in": "secret/group1/01"
  std::string in, ans;  // below the package: "data/secret/group1/01.in"
  bool sample = false;
};

// data/ and its groups, tests as leaves, in run order.
struct PackageNode {
  std::string name;  // below data/: "" for data/ itself, "secret/group1", or a test's name
  bool group = false;
  // The keys of the group's testdata.yaml as written, a list's words joined by one space;
  // nullopt when the group has no such file.
  std::optional<std::map<std::string, std::string>> testdata;
  std::vector<PackageNode> children;
  int test = -1;  // the test's index in ProblemPackage::tests
};

// A program of the package: one file, or one folder of files.
struct PackageProgram {
  std::string path;  // below the package: "output_validators/check", "submissions/accepted/a.cc"
  bool folder = false;
  std::string category;  // a submission's folder: accepted, wrong_answer, ...
};

struct ProblemPackage {
  std::string dir;         // as given
  std::string short_name;  // the folder's name
  std::string name;        // the name shown: problem.yaml's (English first), else the short name
  PackageVersion version = PackageVersion::legacy;
  bool scoring = false, interactive = false, multi_pass = false;
  bool custom_output = false;  // an output validator of its own; else the default validator
  bool custom_score = false;   // legacy "validation: custom score"
  std::string validator_flags;  // legacy problem.yaml's
  bool minimise = false;        // grading: objective: min
  PackageLimits limits;
  PackageNode root;
  std::vector<PackageTest> tests;
  std::vector<PackageProgram> input_validators, output_validators, submissions;
  // kit.yaml: the file the program reads its input from and writes its output to, as the
  // classic problems name theirs (empty: standard input and output), and the points.
  std::string input_file, output_file;
  int points = 100;
  // kit.yaml "checker: testlib": the package's own output validator is a testlib-style
  // checker, called as `checker input output answer` (0 accepted, 1 or 2 wrong, 3 its own
  // failure), instead of by the ICPC protocol.
  bool testlib_checker = false;
};

// The file that makes a folder a package.
extern const char* const package_file;
// The kit's own file beside problem.yaml.
extern const char* const kit_file;

// Whether `dir` holds a problem.yaml (the folder is then a package, read or not).
bool is_package(const std::string& dir);

// The package in `dir`; false with `error` ("problem.yaml: line 3: unknown key foo").
bool read_package(const std::string& dir, ProblemPackage& p, std::string& error);

}  // namespace kit::problems

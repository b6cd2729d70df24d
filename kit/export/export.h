// kit export: a problem of the kit as a problem package that today's judge systems import,
// its checker, its accepted submission and its wrong one as sources made of the kit's own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

// One of the kit's source files, as it stood when kit was built.
struct SourceFile {
  const char* path;  // from the top of the source tree: "platform/kitio.h"
  const char* text;
};
extern const SourceFile embedded_sources[];
extern const std::size_t embedded_source_count;

// The text of an embedded source; nullptr when there is none of that path.
const char* find_source(const std::string& path);

// One C++ file made of the embedded sources `paths`, in that order, with their includes of
// one another dropped; `preamble` goes first, after a comment that says what the file is
// (`what`) and how it is built.
std::string one_file(const std::string& what, const std::string& preamble, const std::vector<std::string>& paths);

// The problems that can be exported, separated by ", ", for messages.
std::string exportable_names();

// icpc: the ICPC problem package format without a version (legacy), which problemtools and
// DOMjudge read alike; icpc_2023_07 its 2023-07 version; cms: a task folder for CMS's
// importer of the Italian YAML format.
enum class Format { icpc, icpc_2023_07, cms };

struct ExportOptions {
  Format format = Format::icpc;
  std::string problem;
  std::string tests;  // the kit's test folders, 0 to 9
  std::string out;    // the package folder to make, named as the problem's short name; or empty
  std::string zip;    // the zip archive to make of the package; or empty
  bool samples_given = false;
  std::vector<int> samples;  // when given; else the first two tests
  std::string license, rights_owner, source;  // problem.yaml's, when given
};

struct ExportResult {
  bool ok = false;
  bool usage = false;        // a fault of the request: nothing was tried
  bool interrupted = false;  // SIGINT or SIGTERM came: nothing was left
  std::vector<std::string> errors;  // every fault found, one a line
};

// Writes the package. It appears whole or not at all: on failure nothing is left, folders
// made for it included, and every fault found is listed (each test's, not the first alone).
ExportResult export_package(const ExportOptions& o);

// Line ends CR LF made LF, the form the judge systems expect of data files; a CR alone stays.
std::string lf_lines(const std::string& text);

// The licenses problem.yaml knows.
bool known_license(const std::string& license);

}  // namespace kit

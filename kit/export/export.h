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

struct ExportOptions {
  std::string problem;
  std::string tests;  // the kit's test folders, 0 to 9
  std::string out;    // the package folder to make; its name is the problem's short name
  std::vector<int> samples;
};

// Writes the package in the ICPC problem package format. The package appears whole or not
// at all: on failure nothing is left, and `error` says why. `usage` tells a fault of the
// request (an unknown problem, a missing test) from one met while writing.
bool export_icpc(const ExportOptions& o, std::string& error, bool& usage);

// Line ends CR LF made LF, the form the judge systems expect of data files; a CR alone stays.
std::string lf_lines(const std::string& text);

}  // namespace kit

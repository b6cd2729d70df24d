// The programs a package carries, each one C++ file of the kit's own sources.
#include <sstream>

#include "base/path.h"
#include "export/package.h"
#include "kitio.h"
#include "sandbox/types.h"

namespace kit {

namespace {

// In the order one file needs them: each header after those it includes, the umbrella after
// the headers, the block reader's own headers before the sources that use them.
const std::vector<std::string> platform = {
    "platform/kitio_fd.h", "platform/kitio_names.h", "platform/kitio_open.h", "platform/kitio_bytes.h", "platform/kitio_text.h",
    "platform/kitio_out.h", "platform/kitio_scanner.h", "platform/kitio_errors.h", "platform/kitio_program.h",
    "platform/kitio_printable.h", "platform/kitio.h", "platform/kitio_blocks.h", "platform/kitio_wide.h",
    "platform/kitio_names.cc", "platform/kitio_open.cc", "platform/kitio_bytes.cc", "platform/kitio_text.cc",
    "platform/kitio_wide.cc", "platform/kitio_out.cc", "platform/kitio_scanner.cc", "platform/kitio_errors.cc",
    "platform/kitio_program.cc", "platform/kitio_printable.cc"};

std::vector<std::string> with_platform(std::vector<std::string> files) {
  files.insert(files.begin(), platform.begin(), platform.end());
  return files;
}

// The validator needs no more of the platform than the way it shows bytes.
const std::vector<std::string> validator_sources = {"platform/kitio_printable.h", "platform/kitio_printable.cc",
                                                    "kit/problems/validate.h", "kit/problems/validate.cc",
                                                    "kit/export/validate_main.cc"};

const std::vector<std::string> checker_sources =
    with_platform({"graders/frame.h", "graders/frame.cc", "graders/compare.h", "graders/compare.cc",
                   "kit/judge/check.h", "kit/judge/check.cc", "kit/export/check_main.cc"});

bool pascal(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".pas") == 0; }

}  // namespace

const char* find_source(const std::string& path) {
  for (std::size_t i = 0; i < embedded_source_count; ++i)
    if (path == embedded_sources[i].path) return embedded_sources[i].text;
  return nullptr;
}

std::string one_file(const std::string& what, const std::string& preamble, const std::vector<std::string>& paths) {
  std::string text = "// " + what +
                     ".\n"
                     "// Made by kit export from the contest task kit's own sources, each below under its name.\n"
                     "// The C++ standard library and POSIX only: g++ -std=c++17 -O2 -static THIS_FILE\n"
                     "#if __cplusplus < 201703L\n"
                     "#error \"this file is C++17: build it with -std=c++17 or later\"\n"
                     "#endif\n";
  text += preamble;
  for (const std::string& path : paths) {
    const char* source = find_source(path);
    text += "\n// ==== " + path + "\n";
    // A kit built without the file makes a package that says so where it is built.
    if (!source) {
      text += "#error \"the kit that made this file lacked " + path + "\"\n";
      continue;
    }
    std::istringstream lines(source);
    // The files are one now: what they included of one another stands above.
    for (std::string line; std::getline(lines, line);)
      if (line != "#pragma once" && line.rfind("#include \"", 0) != 0) text += line + "\n";
  }
  return text;
}

Checker checker_of(const problems::Problem& p) {
  return {p.grader->compare_answers, p.whole_answer, p.decimal_answer};
}

std::string checker_source(const problems::Problem& p, const char* protocol) {
  std::string preamble = "#define KIT_COMPARE " + std::string(p.package->comparison) + "\n#define KIT_WHOLE_ANSWER " +
                         (p.whole_answer ? "1" : "0") + "\n#define KIT_DECIMAL_ANSWER " +
                         (p.decimal_answer ? "1" : "0") + "\n#ifndef KIT_PROTOCOL\n#define KIT_PROTOCOL " + protocol +
                         "\n#endif\n";
  return one_file("The checker of " + std::string(p.name) +
                      ": the kit's own, speaking icpc, cms or testlib as -DKIT_PROTOCOL=NAME chooses (default " +
                      protocol + ")",
                  preamble, checker_sources);
}

std::string validator_source(const problems::Problem& p) {
  return one_file("The input validator of " + std::string(p.name) + ": kit validate",
                  "#define KIT_VALIDATE " + std::string(p.package->validator) + "\n", validator_sources);
}

std::string accepted_source(const problems::Problem& p) {
  return one_file("The kit's own " + std::string(p.name) + ", reading standard input, writing standard output",
                  p.package->preamble, with_platform(p.package->solver));
}

// Named after the contestant, in the language of the source.
std::string wrong_name(const problems::Problem& p) {
  if (!p.package->wrong || !find_source(p.package->wrong)) return "";
  const std::string path = p.package->wrong;
  return name_of(folder_of(path)) + path.substr(path.rfind('.'));
}

// A C++ contestant opens its fixed names with fopen, which the bridge in front turns into the
// two streams. Pascal names them in assign(f, 'task.in'); in Free Pascal an empty name is
// standard input for reset and standard output for rewrite, so those quoted names are emptied.
std::string wrong_source(const problems::Problem& p) {
  if (wrong_name(p).empty()) return "";
  const std::string path = p.package->wrong;
  if (!pascal(path))
    return one_file("A wrong contestant of the kit's examples, its files made standard input and output", "",
                    {"kit/export/stdio_bridge.h", path});
  std::string text = "{ A wrong contestant of the kit's examples, " + path +
                     ", its files made standard input and output:\n"
                     "  the quoted names of its input and output files are emptied. }\n";
  const std::string source = find_source(path);
  for (std::size_t i = 0; i < source.size();) {
    std::size_t open = source.find('\'', i);
    std::size_t close = open == std::string::npos ? open : source.find('\'', open + 1);
    if (close == std::string::npos) {
      text += source.substr(i);
      break;
    }
    std::string name = source.substr(open + 1, close - open - 1);
    bool file = kitio::same_name(name, p.input) || kitio::same_name(name, p.output);
    text += source.substr(i, open - i) + (file ? "''" : source.substr(open, close - open + 1));
    i = close + 1;
  }
  return text;
}

std::string title_of(const problems::Problem& p) { return p.package->statement({"", ""}).title; }

double time_limit_s() { return Limits{}.cpu_s; }
long memory_mib() { return Limits{}.memory_mib; }
long output_mib() { return Limits{}.output_mib; }

std::string seconds(double s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

std::string yaml_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace kit

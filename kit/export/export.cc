#include "export/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/path.h"
#include "base/fd.h"
#include "base/stage.h"
#include "base/workdir.h"
#include "judge/check.h"
#include "judge/grade.h"
#include "kitio.h"
#include "problems/problems.h"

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

// A package folder: writes its files under `root`, and keeps the first failure.
struct Writer {
  std::string root;
  std::string error;

  void folder(const std::string& path) {
    if (error.empty() && mkdir((root + "/" + path).c_str(), 0755) != 0)
      error = "cannot make " + path + ": " + std::strerror(errno);
  }
  void file(const std::string& path, const std::string& text) {
    if (!error.empty()) return;
    int fd = open((root + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return;
    }
    kitio::Out out(fd);
    out.put(text);
    if (!out.close()) error = "cannot write " + path + ": " + std::strerror(out.error());
  }
};

bool short_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// A contestant's source made to read standard input and write standard output. C++ opens its
// fixed names with fopen, which the bridge in front turns into the two streams. Pascal names
// them in assign(f, 'task.in'); in Free Pascal an empty name is standard input for reset and
// standard output for rewrite, so those quoted names are emptied.
std::string stdio_contestant(const problems::Problem& p, const std::string& path) {
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".pas") != 0)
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

std::string problem_yaml(const problems::Package& e) {
  // The legacy format: no problem_format_version. The limits are kit grade's own defaults;
  // the time limit is the judge's, from its slowest accepted submission.
  return std::string("name: ") + e.title +
         "\n"
         "validation: custom\n"
         "limits:\n"
         "  memory: 256\n"
         "  output: 16\n";
}

using problems::Problem;

// The request checked before anything is written: the problem can be a package, the tests
// and samples are there, and the package folder is new and named as the judges want it.
const Problem* checked(const ExportOptions& o, std::vector<Test>& tests, std::string& error) {
  const Problem* p = problems::find(o.problem);
  if (!p || !p->package) {
    error = (p ? std::string(p->not_exported) + ": " : "unknown problem " + o.problem + ": ") +
            "the problems that can be exported are " + exportable_names();
    return nullptr;
  }
  // The names of the kit's test files are kit grade's.
  tests = find_tests(o.tests, *p, error);
  if (!error.empty()) return nullptr;
  for (int s : o.samples)
    if (std::none_of(tests.begin(), tests.end(), [s](const Test& t) { return t.number == s; })) {
      error = "no test " + std::to_string(s) + " in " + o.tests + " to be a sample";
      return nullptr;
    }
  if (o.samples.size() >= tests.size()) {
    error = "every test would be a sample: a package needs secret data";
    return nullptr;
  }
  const std::string name = name_of(o.out);
  if (!short_name(name)) {
    error = "the package folder's name must be the problem's short name, lower-case letters and digits only, not " +
            name;
    return nullptr;
  }
  struct stat st;
  if (lstat(o.out.c_str(), &st) == 0 && !(S_ISDIR(st.st_mode) && kitio::entries(o.out).empty())) {
    error = o.out + " exists already; give a new folder";
    return nullptr;
  }
  return p;
}

// One test as the package's data: its input, checked by the validator, and its answer,
// checked by the checker; false with `error` when the test cannot be in a package.
bool write_test(Writer& w, const Problem& p, const ExportOptions& o, const Test& t, std::string& error) {
  std::string in, ans;
  std::string in_name = kitio::find_name_in(t.dir, p.input);
  if (in_name.empty()) return error = "test folder " + t.dir + " has no input " + p.input, false;
  if (int e = kitio::read_whole(t.dir + "/" + in_name, in))
    return error = "cannot read " + t.dir + "/" + in_name + ": " + std::strerror(e), false;
  std::string ans_name = kitio::find_name_in(t.dir, p.answer);
  if (int e = kitio::read_whole(t.dir + "/" + ans_name, ans))
    return error = "cannot read " + t.dir + "/" + ans_name + ": " + std::strerror(e), false;
  in = lf_lines(in);
  // The judges run the input validator on every input: one it rejects would fail the
  // package on import.
  std::vector<prep::Violation> broken = p.validate(in, t.dir + "/" + in_name);
  if (!broken.empty()) {
    std::string said;
    for (std::size_t k = 0; k < broken.size() && k < 3; ++k) said += "\n  " + prep::format(broken[k]);
    return error = "the input " + t.dir + "/" + in_name + " is not valid:" + said, false;
  }
  bool sample = std::find(o.samples.begin(), o.samples.end(), t.number) != o.samples.end();
  std::string base = std::string(sample ? "data/sample/" : "data/secret/") + "test-" + std::to_string(t.number);
  w.file(base + ".in", in);
  w.file(base + ".ans", lf_lines(ans));
  if (!w.error.empty()) return error = w.error, false;

  // The judges feed every answer to the output validator as a team's output, and it must
  // pass: an answer that does not would fail the package on import. Said of the kit's own
  // file, which the organiser can mend; the package's copy reads the same.
  for (const std::string& path : {t.dir + "/" + ans_name, w.root + "/" + base + ".ans"}) {
    Fd fd(kitio::open_path(path));
    int open_errno = errno;
    Judgement j = judge({p.grader->compare_answers, p.whole_answer, p.decimal_answer}, path, fd.get(), open_errno);
    if (j.verdict != Verdict::accepted)
      return error = "the reference answer " + t.dir + "/" + ans_name + " does not pass the kit's checker: " +
                     j.message,
             false;
  }
  return true;
}

// What the checker's one file begins with: the problem's comparison and its rules, and the
// protocol it speaks unless its builder names another with -DKIT_PROTOCOL.
std::string checker_preamble(const Problem& p, const char* protocol) {
  return "#define KIT_COMPARE " + std::string(p.package->comparison) + "\n#define KIT_WHOLE_ANSWER " +
         (p.whole_answer ? "1" : "0") + "\n#define KIT_DECIMAL_ANSWER " + (p.decimal_answer ? "1" : "0") +
         "\n#ifndef KIT_PROTOCOL\n#define KIT_PROTOCOL " + protocol + "\n#endif\n";
}

// The validators and the submissions, each one C++ file of the kit's own sources.
void write_programs(Writer& w, const Problem& p) {
  const problems::Package& e = *p.package;
  const std::string name = p.name;
  w.folder("input_format_validators");
  w.folder("input_format_validators/kit_validate");
  w.file("input_format_validators/kit_validate/kit_validate.cc",
         one_file("The input validator of " + name + ": kit validate",
                  "#define KIT_VALIDATE " + std::string(e.validator) + "\n", validator_sources));
  w.folder("output_validators");
  w.folder("output_validators/kit_check");
  w.file("output_validators/kit_check/kit_check.cc",
         one_file("The output validator of " + name + ": the kit's own checker",
                  checker_preamble(p, "icpc"), checker_sources));
  w.folder("submissions");
  w.folder("submissions/accepted");
  w.file("submissions/accepted/kit_" + name + ".cc",
         one_file("The kit's own " + name + ", reading standard input, writing standard output", e.preamble,
                  with_platform(e.solver)));
  if (e.wrong && find_source(e.wrong)) {
    // Named after the contestant, in the language of the source.
    const std::string path = e.wrong;
    w.folder("submissions/wrong_answer");
    w.file("submissions/wrong_answer/" + name_of(folder_of(path)) + path.substr(path.rfind('.')),
           stdio_contestant(p, path));
  }
}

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

std::string exportable_names() { return problems::names(problems::has_package, ", "); }

std::string lf_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

bool export_icpc(const ExportOptions& o, std::string& error, bool& usage) {
  usage = true;
  std::vector<Test> tests;
  const Problem* p = checked(o, tests, error);
  if (!p) return false;

  // Made beside its place and moved there whole, so that a failure leaves no half package.
  usage = false;
  WorkDir made;
  if (!made.make(".kit-export", error, folder_of(o.out))) {
    error = "cannot make a folder beside " + o.out + ": " + std::strerror(errno);
    return false;
  }
  Writer w{made.path(), ""};
  auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };

  w.file("problem.yaml", problem_yaml(*p->package));
  w.folder("problem_statement");
  w.file("problem_statement/problem.en.tex", p->package->statement);
  w.folder("data");
  w.folder("data/sample");
  w.folder("data/secret");
  for (const Test& t : tests)
    if (!write_test(w, *p, o, t, error)) return fail(error);
  write_programs(w, *p);
  if (!w.error.empty()) return fail(w.error);

  if (chmod(w.root.c_str(), 0755) != 0 || rename(w.root.c_str(), o.out.c_str()) != 0)
    return fail("cannot move the package to " + o.out + ": " + std::strerror(errno));
  made.keep();
  return true;
}

}  // namespace kit

#include "export/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "judge/check.h"
#include "judge/grade.h"
#include "kitio.h"
#include "prep/validate.h"

namespace kit {

namespace {

const char* const prodpow_statement = R"(\problemname{Product power}

You are given an exponent $m$ and $n$ integers. Decide whether their product is a perfect
$m$-th power, the $m$-th power of an integer, and if it is, give the prime factorisation of
its $m$-th root.

\section*{Input}

The integers $m$ and $n$, then $n$ integers, separated by blanks and line breaks in any
layout. A number is written in decimal, in octal after a leading \texttt{0} (\texttt{010} is
8), or in hexadecimal after \texttt{0x} (\texttt{0x1f} is 31). Every number lies between
$-32768$ and $32767$, and $m \ge 1$. Every prime factor of every value is below $30000$, and
the exponent of each prime in the product is below $65536$. A value of 1 or less adds nothing
to the product.

\section*{Output}

If the product is a perfect $m$-th power, the line \texttt{1}, then one line for each prime
$p$ of the $m$-th root, in increasing order: $p$ and its exponent in the root, separated by a
blank. Otherwise the single line \texttt{0}.
)";

const char* const meetgrid_statement = R"(\problemname{Meeting point}

Two walkers, R and J, stand on a grid of free and blocked cells. A step takes a walker to one
of the eight cells around it (across a side or a corner), never into a blocked cell and never
off the grid. Find the cell that both walkers reach in the same least number of steps, that
number being as small as possible; of several such cells, the first in row order (the
smallest row, then the smallest column).

\section*{Input}

A line with the number of rows $N$ and of columns $M$ ($1 \le N, M \le 101$), then the $N$
lines of the grid, $M$ characters each: \texttt{X} is a blocked cell, any other character (a
blank too) a free one; \texttt{R} and \texttt{J} mark the two starts. No walker needs more
than 254 steps to reach a cell.

\section*{Output}

One line with three numbers: the common number of steps plus one, then the row and the
column of the cell, both counted from 1. When no cell is reached in the same number of steps
by both walkers, the line \texttt{256 0 0}.
)";

const char* const agrum_statement = R"(\problemname{Stakes}

A convex plot of land is marked by stakes on its boundary, each at a point $(x, y)$ and with
a shift $d$. Taken counter-clockwise along the boundary, every stake has two neighbours; the
first and the last are neighbours too. The gain of a stake is the distance between its two
neighbours times its shift, halved. Choose stakes, no two of them neighbours, with the
largest total gain.

\section*{Input}

The number of stakes, then for each stake its $x$, $y$ and $d$: integers between $-32768$
and $32767$.

\section*{Output}

The largest total gain, with three decimals; \texttt{0.000} when there are fewer than three
stakes. An answer within $0.001$ of it is accepted.
)";

struct Exportable {
  const char* name;
  const char* title;
  std::vector<std::string> solver;  // the accepted submission's sources, in order
  const char* preamble;             // what the solver's file must begin with
  const char* wrong;                // a bundled wrong contestant of the classic contest, or nullptr
  const char* statement;
};

// In the order one file needs them: each header after those it includes, the umbrella after
// the headers, the block reader's own headers before the sources that use them.
const std::vector<std::string> platform = {
    "platform/kitio_names.h", "platform/kitio_open.h", "platform/kitio_bytes.h", "platform/kitio_text.h",
    "platform/kitio_out.h", "platform/kitio_scanner.h", "platform/kitio_errors.h", "platform/kitio_program.h",
    "platform/kitio.h", "platform/kitio_blocks.h", "platform/kitio_wide.h",
    "platform/kitio_names.cc", "platform/kitio_open.cc", "platform/kitio_bytes.cc", "platform/kitio_text.cc",
    "platform/kitio_wide.cc", "platform/kitio_out.cc", "platform/kitio_scanner.cc", "platform/kitio_errors.cc",
    "platform/kitio_program.cc"};

std::vector<std::string> with_platform(std::vector<std::string> files) {
  files.insert(files.begin(), platform.begin(), platform.end());
  return files;
}

const Exportable& exportable(std::size_t i) {
  static const Exportable all[] = {
      {"prodpow",
       "Product power",
       with_platform({"prodpow/prodpow.h", "prodpow/prodpow.cc", "kit/export/prodpow_main.cc"}),
       "",
       "examples/contest/contestants/bob/prodpow.cc",
       prodpow_statement},
      {"meetgrid",
       "Meeting point",
       with_platform({"meetgrid/meetgrid.h", "meetgrid/meetgrid.cc", "kit/export/meetgrid_main.cc"}),
       "",
       "examples/contest/contestants/bob/meetgrid.pas",
       meetgrid_statement},
      // The gains must be the same IEEE doubles as agrum's: no fused multiply-add, whatever
      // options the judge host compiles with.
      {"agrum",
       "Stakes",
       with_platform({"agrum/agrum.h", "agrum/agrum.cc", "kit/export/agrum_main.cc"}),
       "#pragma GCC optimize(\"-ffp-contract=off\")\n",
       "examples/contest/contestants/cid/agrum.cpp",
       agrum_statement},
  };
  return all[i];
}
constexpr std::size_t exportable_count = 3;

const Exportable* find_exportable(const std::string& name) {
  for (std::size_t i = 0; i < exportable_count; ++i)
    if (name == exportable(i).name) return &exportable(i);
  return nullptr;
}

const std::vector<std::string> validator_sources = {"kit/prep/validate.h", "kit/prep/validate.cc",
                                                    "kit/export/validate_main.cc"};

const std::vector<std::string> checker_sources =
    with_platform({"graders/frame.h", "graders/frame.cc", "graders/compare.h", "graders/compare.cc",
                   "kit/judge/check.h", "kit/judge/check.cc", "kit/export/check_main.cc"});

bool read_all(const std::string& path, std::string& text) {
  // A test file that is a device (a link to /dev/zero) would never end.
  int fd = kitio::open_path(path);
  if (fd < 0) return false;
  int e = read_rest(fd, text);
  close(fd);
  errno = e;
  return e == 0;
}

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

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool short_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// A contestant's source made to read standard input and write standard output. C++ opens its
// fixed names with fopen, which the bridge in front turns into the two streams. Pascal names
// them in assign(f, 'meet.in'); in Free Pascal an empty name is standard input for reset and
// standard output for rewrite, so those quoted names are emptied.
std::string stdio_contestant(const Problem& p, const std::string& path) {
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

std::string problem_yaml(const Exportable& e) {
  // The legacy format: no problem_format_version. The limits are kit grade's own defaults;
  // the time limit is the judge's, from its slowest accepted submission.
  return std::string("name: ") + e.title +
         "\n"
         "validation: custom\n"
         "limits:\n"
         "  memory: 256\n"
         "  output: 16\n";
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

std::string exportable_names() {
  std::string names;
  for (std::size_t i = 0; i < exportable_count; ++i)
    names += (i ? ", " : "") + std::string(exportable(i).name);
  return names;
}

std::string lf_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

bool export_icpc(const ExportOptions& o, std::string& error, bool& usage) {
  usage = true;
  const Exportable* e = find_exportable(o.problem);
  if (!e) {
    error = (o.problem == "titra" ? std::string("titra has no solver in the kit, so no accepted submission: ")
                                  : "unknown problem " + o.problem + ": ") +
            "the problems that can be exported are " + exportable_names();
    return false;
  }
  // The names of the kit's test files are kit grade's.
  const Problem& files = *find_problem(o.problem);
  Comparison compare = find_comparison(o.problem);
  std::vector<Test> tests = find_tests(o.tests, files, error);
  if (!error.empty()) return false;
  for (int s : o.samples)
    if (std::none_of(tests.begin(), tests.end(), [s](const Test& t) { return t.number == s; })) {
      error = "no test " + std::to_string(s) + " in " + o.tests + " to be a sample";
      return false;
    }
  if (o.samples.size() >= tests.size()) {
    error = "every test would be a sample: a package needs secret data";
    return false;
  }
  const std::string name = base_name(o.out);
  if (!short_name(name)) {
    error = "the package folder's name must be the problem's short name, lower-case letters and digits only, not " +
            name;
    return false;
  }
  struct stat st;
  if (lstat(o.out.c_str(), &st) == 0 && !(S_ISDIR(st.st_mode) && kitio::entries(o.out).empty())) {
    error = o.out + " exists already; give a new folder";
    return false;
  }

  // Made beside its place and moved there whole, so that a failure leaves no half package.
  usage = false;
  std::string tmpl = parent_of(o.out) + "/.kit-export-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error = "cannot make a folder beside " + o.out + ": " + std::strerror(errno);
    return false;
  }
  Writer w{buf.data(), ""};
  auto fail = [&](const std::string& why) {
    remove_tree(w.root);
    error = why;
    return false;
  };

  w.file("problem.yaml", problem_yaml(*e));
  w.folder("problem_statement");
  w.file("problem_statement/problem.en.tex", e->statement);
  w.folder("data");
  w.folder("data/sample");
  w.folder("data/secret");
  for (const Test& t : tests) {
    std::string in, ans;
    std::string in_name = kitio::find_name_in(t.dir, files.input);
    if (in_name.empty()) return fail("test folder " + t.dir + " has no input " + files.input);
    if (!read_all(t.dir + "/" + in_name, in))
      return fail("cannot read " + t.dir + "/" + in_name + ": " + std::strerror(errno));
    std::string ans_name = kitio::find_name_in(t.dir, files.answer);
    if (!read_all(t.dir + "/" + ans_name, ans))
      return fail("cannot read " + t.dir + "/" + ans_name + ": " + std::strerror(errno));
    in = lf_lines(in);
    // The judges run the input validator on every input: one it rejects would fail the
    // package on import.
    std::vector<prep::Violation> broken = prep::validate(o.problem, in, t.dir + "/" + in_name);
    if (!broken.empty()) {
      std::string said;
      for (std::size_t k = 0; k < broken.size() && k < 3; ++k) said += "\n  " + prep::format(broken[k]);
      return fail("the input " + t.dir + "/" + in_name + " is not valid:" + said);
    }
    bool sample = std::find(o.samples.begin(), o.samples.end(), t.number) != o.samples.end();
    std::string base = std::string(sample ? "data/sample/" : "data/secret/") + "test-" + std::to_string(t.number);
    w.file(base + ".in", in);
    w.file(base + ".ans", lf_lines(ans));
    if (!w.error.empty()) return fail(w.error);

    // The judges feed every answer to the output validator as a team's output, and it must
    // pass: an answer that does not would fail the package on import. Said of the kit's own
    // file, which the organiser can mend; the package's copy reads the same.
    for (const std::string& path : {t.dir + "/" + ans_name, w.root + "/" + base + ".ans"}) {
      int fd = kitio::open_path(path);
      int open_errno = errno;
      Judgement j = judge(compare, path, fd, open_errno);
      if (fd >= 0) close(fd);
      if (j.verdict != Verdict::accepted)
        return fail("the reference answer " + t.dir + "/" + ans_name + " does not pass the kit's checker: " +
                    j.message);
    }
  }

  w.folder("input_format_validators");
  w.folder("input_format_validators/kit_validate");
  w.file("input_format_validators/kit_validate/kit_validate.cc",
         one_file("The input validator of " + o.problem + ": kit validate",
                  "#define KIT_PROBLEM \"" + o.problem + "\"\n", validator_sources));
  w.folder("output_validators");
  w.folder("output_validators/kit_check");
  w.file("output_validators/kit_check/kit_check.cc",
         one_file("The output validator of " + o.problem + ": the kit's own checker",
                  "#define KIT_PROBLEM \"" + o.problem + "\"\n", checker_sources));
  w.folder("submissions");
  w.folder("submissions/accepted");
  w.file("submissions/accepted/kit_" + o.problem + ".cc",
         one_file("The kit's own " + o.problem + ", reading standard input, writing standard output", e->preamble,
                  e->solver));
  if (e->wrong && find_source(e->wrong)) {
    // Named after the contestant, in the language of the source.
    const std::string path = e->wrong;
    w.folder("submissions/wrong_answer");
    w.file("submissions/wrong_answer/" + base_name(parent_of(path)) + path.substr(path.rfind('.')),
           stdio_contestant(files, path));
  }
  if (!w.error.empty()) return fail(w.error);

  if (chmod(w.root.c_str(), 0755) != 0 || rename(w.root.c_str(), o.out.c_str()) != 0)
    return fail("cannot move the package to " + o.out + ": " + std::strerror(errno));
  return true;
}

}  // namespace kit

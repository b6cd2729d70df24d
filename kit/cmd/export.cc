// kit export --format icpc --problem PROBLEM --tests DIR --out PKG [--samples LIST]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmd/options.h"
#include "cmd/commands.h"
#include "export/export.h"
#include "problems/problems.h"

namespace {

const char* const export_help =
    "usage: kit export --format icpc --problem PROBLEM --tests DIR --out PKG [--samples LIST]\n"
    "\n"
    "Writes PROBLEM as a problem package in the ICPC problem package format, which DOMjudge\n"
    "and Kattis import: problem.yaml, the statement, the tests of DIR (sub-folders 0 to 9, as\n"
    "kit grade takes them) as data/sample and data/secret, kit validate as the input validator,\n"
    "the kit's checker as the output validator, the kit's solver as the accepted submission and\n"
    "a bundled wrong contestant, all as sources that the judge hosts build. PKG is a new folder\n"
    "named as the problem's short name (lower-case letters and digits, e.g. out/%s).\n"
    "\n"
    "Options:\n"
    "  --format icpc     the package format (the only one)\n"
    "  --problem NAME    %s\n"
    "  --tests DIR       the test folders\n"
    "  --out PKG         the package folder to make; it must not exist, or be empty\n"
    "  --samples LIST    test numbers shown as samples, e.g. 0,1 (default: none, every test\n"
    "                    is secret)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 with the package written; 1 when it could not be written (nothing is left\n"
    "then); 2 for bad use.\n";

[[noreturn]] void usage_error(const std::string& text) { kit::usage_error("export", text); }

// "0,3,5": distinct test numbers from 0 to 9.
std::vector<int> sample_list(const std::string& list) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.size() != 1 || item[0] < '0' || item[0] > '9')
      usage_error("--samples takes test numbers from 0 to 9 separated by commas, not " + list);
    int n = item[0] - '0';
    for (int m : numbers)
      if (m == n) usage_error("test " + item + " is named twice in --samples");
    numbers.push_back(n);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return numbers;
}

}  // namespace

int export_command(int argc, char** argv) {
  kit::ExportOptions o;
  std::string format;
  for (kit::CommandLine line("export", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "-h" || a == "--help") {
      std::printf(export_help, kit::problems::all().front().name,
                  kit::problems::names(kit::problems::has_package).c_str());
      return 0;
    }
    const std::string& key = line.key();
    auto take = [&line] { return line.value(); };
    if (key == "--format") format = take();
    else if (key == "--problem") o.problem = take();
    else if (key == "--tests") o.tests = take();
    else if (key == "--out") o.out = take();
    else if (key == "--samples") o.samples = sample_list(take());
    else usage_error("unknown option " + a);
  }
  if (format.empty()) usage_error("--format is missing (icpc)");
  if (format != "icpc") usage_error("unknown format " + format + " (icpc is the one)");
  if (o.problem.empty()) usage_error("--problem is missing (" + kit::exportable_names() + ")");
  if (o.tests.empty()) usage_error("--tests is missing");
  if (o.out.empty()) usage_error("--out is missing");
  std::string error;
  bool usage = false;
  if (!kit::export_icpc(o, error, usage)) {
    if (usage) usage_error(error);
    std::fprintf(stderr, "kit export: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

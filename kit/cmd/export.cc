// kit export --format FORMAT --problem PROBLEM --tests DIR (--out PKG | --zip FILE)...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmd/options.h"
#include "cmd/commands.h"
#include "export/export.h"
#include "problems/problems.h"

namespace {

// Turns the command line of kit export into one ExportOptions, has kit::export_package do the work
// and turns its result into an exit status. The values with a form of their own (format, samples,
// one-line texts) go through the small parsers here, which end in usage_error on the first bad
// one, so a half-read set of options never reaches the export. Required options are looked at only
// after the whole line is read, so their order does not matter. The help text is a printf format
// with two %s, filled in order by export_command; a literal percent sign in it must be doubled.
const char* const export_help =
    "usage: kit export --format FORMAT --problem PROBLEM --tests DIR [--out PKG] [--zip FILE]\n"
    "                  [--samples LIST] [--license NAME --rights-owner WHO] [--source TEXT]\n"
    "\n"
    "Writes PROBLEM as a problem package that a judge system imports as it is: its statement,\n"
    "the tests of DIR (sub-folders 0 to 9, as kit grade takes them), kit grade's limits (1 s,\n"
    "256 MiB) and the kit's own checker.\n"
    "\n"
    "  icpc          the ICPC problem package format (legacy, without a version), which DOMjudge\n"
    "                and Kattis import: problem.yaml, domjudge-problem.ini with the time limit,\n"
    "                the statement in LaTeX and HTML, data/sample and data/secret, kit validate\n"
    "                as the input validator, the kit's checker as the output validator, the\n"
    "                kit's solver as the accepted submission and a bundled wrong contestant,\n"
    "                all as sources that the judge hosts build\n"
    "  icpc-2023-07  the same in the format's 2023-07 version: the time limit in problem.yaml,\n"
    "                the statement in Markdown and HTML, output_validator/\n"
    "  cms           a task folder for CMS's importer of the Italian YAML format: task.yaml,\n"
    "                input/, output/, the checker built here as one static program in\n"
    "                check/checker ($CXX, else g++), the statement as a PDF; 5 points a test\n"
    "\n"
    "Options:\n"
    "  --format FORMAT      icpc, icpc-2023-07 or cms\n"
    "  --problem NAME       %s\n"
    "  --tests DIR          the test folders\n"
    "  --out PKG            the package folder to make, named as the problem's short name\n"
    "                       (lower-case letters and digits, e.g. out/%s); it must not exist,\n"
    "                       or be empty; the folders above it are made\n"
    "  --zip FILE           the package as a zip archive too, its contents at the root, as\n"
    "                       DOMjudge and Kattis take it; at least one of --out and --zip\n"
    "  --samples LIST       test numbers shown as samples, e.g. 0,3, or none (default: the\n"
    "                       first two tests, one at least left secret)\n"
    "  --license NAME       unknown, public domain, cc0, cc by, cc by-sa, educational or\n"
    "                       permission; any but unknown needs --rights-owner\n"
    "  --rights-owner WHO   who holds the rights\n"
    "  --source TEXT        where the problem comes from, e.g. the contest\n"
    "  -h, --help           show this help\n"
    "\n"
    "Every test is checked first: each input by the problem's validator, each answer by the\n"
    "kit's checker, and every fault of every test is listed. Exit status: 0 with the package\n"
    "written; 1 when it could not be written (nothing is left then); 2 for bad use; 130 when\n"
    "interrupted (nothing is left then either).\n";

// Being noreturn, it lets the parsers below use it as a last statement or mid-check with no return
// after it.
[[noreturn]] void usage_error(const std::string& text) { kit::usage_error("export", text); }

// "0,3,5": distinct test numbers from 0 to 9; "none": no sample.
std::vector<int> sample_list(const std::string& list) {
  // Keeps the order given; "none" leaves it empty, and the caller's samples_given tells that from
  // an option never named.
  std::vector<int> numbers;
  if (list == "none") return numbers;
  std::size_t at = 0;
  // The test is <= so that an empty last item is still seen: for "0," the second turn starts at 2,
  // the length, takes "" and refuses it. An empty list is refused the same way.
  while (at <= list.size()) {
    std::size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // The size is tested first, so item[0] is read only when there is exactly one character; "10"
    // and " 3" are both refused.
    if (item.size() != 1 || item[0] < '0' || item[0] > '9')
      usage_error("--samples takes test numbers from 0 to 9 separated by commas, or none, not " + list);
    int n = item[0] - '0';
    for (int m : numbers)
      if (m == n) usage_error("test " + item + " is named twice in --samples");
    numbers.push_back(n);
    // Must come before the step past the comma: npos + 1 wraps to 0, and the list would be read
    // again from its start.
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return numbers;
}

// A value problem.yaml holds as one line of text.
std::string one_line(const std::string& option, const std::string& value) {
  // Without the cast, bytes of UTF-8 letters would be negative where char is signed and be taken
  // for control characters. Tabs are refused along with line breaks; an empty value passes.
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) usage_error(option + " takes one line of text");
  return value;
}

// Names match exactly, case included. An empty name is caught first, so a missing --format gets
// its own message.
kit::Format format_named(const std::string& format) {
  if (format.empty()) usage_error("--format is missing (icpc, icpc-2023-07 or cms)");
  if (format == "icpc") return kit::Format::icpc;
  if (format == "icpc-2023-07") return kit::Format::icpc_2023_07;
  if (format == "cms") return kit::Format::cms;
  usage_error("unknown format " + format + " (icpc, icpc-2023-07 or cms)");
}

}  // namespace

int export_command(int argc, char** argv) {
  kit::ExportOptions o;
  std::string format;
  for (kit::CommandLine line("export", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "-h" || a == "--help") {
      std::printf(export_help, kit::problems::names(kit::problems::has_package).c_str(),
                  kit::problems::all().front().name);
      return 0;
    }
    const std::string& key = line.key();
    // Called only inside a matching branch, so an unknown option is reported as such before any
    // value is asked of it.
    auto take = [&line] { return line.value(); };
    // An option given again replaces its earlier value, the whole list in the case of --samples.
    if (key == "--format") format = take();
    else if (key == "--problem") o.problem = take();
    else if (key == "--tests") o.tests = take();
    else if (key == "--out") o.out = take();
    else if (key == "--zip") o.zip = take();
    else if (key == "--samples") o.samples = sample_list(take()), o.samples_given = true;
    else if (key == "--license") o.license = one_line(key, take());
    else if (key == "--rights-owner") o.rights_owner = one_line(key, take());
    else if (key == "--source") o.source = one_line(key, take());
    else usage_error("unknown option " + a);
  }
  // Waits until the loop is over, so that --help works without the required options.
  o.format = format_named(format);
  if (o.problem.empty()) usage_error("--problem is missing (" + kit::exportable_names() + ")");
  if (o.tests.empty()) usage_error("--tests is missing");
  if (o.out.empty() && o.zip.empty()) usage_error("--out or --zip is missing: where the package goes");
  kit::ExportResult r = kit::export_package(o);
  // A usage fault shows only the first error, so errors must not be empty when usage is set; other
  // failures list them all below.
  if (r.usage) usage_error(r.errors.front());
  for (const std::string& e : r.errors) std::fprintf(stderr, "kit export: %s\n", e.c_str());
  // Success is tested first, so 130 is returned only for an interrupted export that did not
  // succeed.
  return r.ok ? 0 : r.interrupted ? 130 : 1;
}

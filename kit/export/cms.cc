// The CMS task folder in its Italian YAML import format: task.yaml, the tests as input/ and
// output/, the public ones in att/ for the contestants, the checker built as a static
// program, and the statement as a PDF.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "base/tool.h"
#include "export/package.h"
#include "export/pdf.h"
#include "judge/pool.h"

namespace kit {

namespace {

using problems::Problem;

// The tests are numbered from 0 in the order of the kit's; the samples are public. Each test
// is worth 5 points, as a classic grader gives them.
std::string task_yaml(const Package& k) {
  std::string pub;
  for (std::size_t i = 0; i < k.tests.size(); ++i)
    if (k.tests[i].sample) pub += (pub.empty() ? "" : ",") + std::to_string(i);
  const std::size_t n = k.tests.size();
  std::string y = "name: " + std::string(k.p.name) + "\ntitle: " + yaml_quoted(title_of(k.p)) +
                  "\nprimary_language: en\ntime_limit: " + seconds(time_limit_s()) +
                  "\nmemory_limit: " + std::to_string(memory_mib()) + "\ninfile: " + yaml_quoted(k.p.input) +
                  "\noutfile: " + yaml_quoted(k.p.solved) + "\nn_input: " + std::to_string(n) + "\n";
  if (!pub.empty()) y += "public_testcases: " + yaml_quoted(pub) + "\n";
  return y + "score_type: Sum\nscore_type_parameters: 5\ntotal_value: " + std::to_string(5 * n) +
         "\ntoken_mode: disabled\n";
}

// The compiler: $CXX when it is set, else g++, found on PATH.
std::string compiler() {
  const char* cxx = std::getenv("CXX");
  return cxx && *cxx ? cxx : "g++";
}

// check/checker, built here as CMS wants it: one static program. Its source stays beside it,
// so that an organiser can build it again on the judge's machines.
bool build_checker(Writer& w, const Problem& p, std::vector<std::string>& errors) {
  w.folder("check");
  w.file("check/kit_checker.cc", checker_source(p, "cms"));
  if (!w.error.empty()) return false;
  const std::string dir = w.root + "/check";
  ToolRun r = run_tool({"/usr/bin/env", compiler(), "-std=gnu++17", "-O2", "-static", "-o", "checker", "kit_checker.cc"},
                       dir);
  if (pool::cancelled()) return false;
  struct stat st;
  if (r.code != 0 || stat((dir + "/checker").c_str(), &st) != 0) {
    errors.push_back("cannot build the checker with " + compiler() + " -std=gnu++17 -O2 -static" +
                     (r.code == 127 ? ": it is not there" : ": it exits " + std::to_string(r.code)));
    return false;
  }
  return true;
}

}  // namespace

bool write_cms(Writer& w, const Package& k, std::vector<std::string>& errors) {
  w.file("task.yaml", task_yaml(k));
  const problems::Statement s = k.p.package->statement(
      {"the file `" + std::string(k.p.input) + "`", "the file `" + std::string(k.p.solved) + "`"});
  w.folder("statement");
  w.file("statement/statement.pdf", text_pdf(problems::plain_text(s)));
  w.folder("input");
  w.folder("output");
  // The olympiad's own bytes: its programs read and write CR LF, and the checker takes both.
  for (std::size_t i = 0; i < k.tests.size(); ++i) {
    w.file("input/input" + std::to_string(i) + ".txt", k.tests[i].input);
    w.file("output/output" + std::to_string(i) + ".txt", k.tests[i].answer);
  }
  // The public tests offered to the contestants too, under the same names.
  for (std::size_t i = 0, made = 0; i < k.tests.size(); ++i)
    if (k.tests[i].sample) {
      if (made++ == 0) w.folder("att");
      w.file("att/input" + std::to_string(i) + ".txt", k.tests[i].input);
      w.file("att/output" + std::to_string(i) + ".txt", k.tests[i].answer);
    }
  return w.error.empty() && build_checker(w, k.p, errors);
}

}  // namespace kit

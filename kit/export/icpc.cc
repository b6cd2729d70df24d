// The ICPC problem package, legacy or 2023-07: what DOMjudge and Kattis import as it is.
#include <cerrno>

#include "base/fd.h"
#include "export/package.h"
#include "kitio.h"

namespace kit {

namespace {

using problems::Problem;

// The keys both versions share: the package's identity, its licence and its source.
std::string identity_keys(const Package& k) {
  std::string y = "uuid: " + std::string(k.p.package->uuid) + "\n";
  if (!k.o.source.empty()) y += "source: " + yaml_quoted(k.o.source) + "\n";
  if (!k.o.license.empty()) y += "license: " + k.o.license + "\n";
  if (!k.o.rights_owner.empty()) y += "rights_owner: " + yaml_quoted(k.o.rights_owner) + "\n";
  return y;
}

// The legacy format: no problem_format_version, and no key for the time limit, which
// DOMjudge reads from domjudge-problem.ini and problemtools works out from the accepted
// submission. The other limits are kit grade's own.
std::string legacy_yaml(const Package& k) {
  return "name: " + yaml_quoted(title_of(k.p)) + "\n" + identity_keys(k) +
         "validation: custom\n"
         "limits:\n"
         "  memory: " + std::to_string(memory_mib()) + "\n"
         "  output: " + std::to_string(output_mib()) + "\n";
}

// The 2023-07 format: the name for each statement language, the time limit a key of its own,
// and a custom checker because output_validator/ is there.
std::string modern_yaml(const Package& k) {
  return "problem_format_version: 2023-07-draft\n"
         "type: pass-fail\n"
         "name:\n"
         "  en: " + yaml_quoted(title_of(k.p)) + "\n" + identity_keys(k) +
         "limits:\n"
         "  time_limit: " + seconds(time_limit_s()) + "\n"
         "  memory: " + std::to_string(memory_mib()) + "\n"
         "  output: " + std::to_string(output_mib()) + "\n";
}

// The statement in each form its readers show: LaTeX and Markdown for problemtools, HTML for
// DOMjudge, which shows no LaTeX.
void write_statement(Writer& w, const Package& k, bool modern) {
  const problems::Statement s = k.p.package->statement({"standard input", "standard output"});
  const std::string folder = modern ? "statement" : "problem_statement";
  w.folder(folder);
  if (modern) w.file(folder + "/problem.en.md", problems::markdown(s));
  else w.file(folder + "/problem.en.tex", problems::latex(s));
  w.file(folder + "/problem.html", problems::html(s));
}

// One test as the package's data, with LF line ends. Its answer must pass the checker as it
// stands in the package too; a fault is said of the kit's own file, which the organiser can mend.
void write_test(Writer& w, const Package& k, const TestData& t, std::vector<std::string>& errors) {
  const std::string base = std::string(t.sample ? "data/sample/" : "data/secret/") + "test-" + std::to_string(t.number);
  w.file(base + ".in", lf_lines(t.input));
  w.file(base + ".ans", lf_lines(t.answer));
  if (!w.error.empty()) return;
  const std::string copy = w.root + "/" + base + ".ans";
  Fd fd(kitio::open_path(copy));
  int open_errno = errno;
  Judgement j = judge(checker_of(k.p), copy, fd.get(), open_errno);
  if (j.verdict != Verdict::accepted)
    errors.push_back("the reference answer of test " + std::to_string(t.number) + " in " + t.dir +
                     " does not pass the kit's checker with LF line ends: " + j.message);
}

void write_programs(Writer& w, const Package& k, bool modern) {
  const Problem& p = k.p;
  const std::string name = p.name;
  w.folder("input_validators");
  w.folder("input_validators/kit_validate");
  w.file("input_validators/kit_validate/kit_validate.cc", validator_source(p));
  if (modern) {
    // The folder is the one program.
    w.folder("output_validator");
    w.file("output_validator/kit_check.cc", checker_source(p, "icpc"));
  } else {
    w.folder("output_validators");
    w.folder("output_validators/kit_check");
    w.file("output_validators/kit_check/kit_check.cc", checker_source(p, "icpc"));
  }
  w.folder("submissions");
  w.folder("submissions/accepted");
  w.file("submissions/accepted/kit_" + name + ".cc", accepted_source(p));
  if (!wrong_name(p).empty()) {
    w.folder("submissions/wrong_answer");
    w.file("submissions/wrong_answer/" + wrong_name(p), wrong_source(p));
  }
}

}  // namespace

bool write_icpc(Writer& w, const Package& k, bool modern, std::vector<std::string>& errors) {
  w.file("problem.yaml", modern ? modern_yaml(k) : legacy_yaml(k));
  // DOMjudge takes the time limit of a legacy package from here; problemtools ignores the file.
  if (!modern) w.file("domjudge-problem.ini", "timelimit = " + seconds(time_limit_s()) + "\n");
  write_statement(w, k, modern);
  w.folder("data");
  w.folder("data/sample");
  w.folder("data/secret");
  std::size_t before = errors.size();
  for (const TestData& t : k.tests) write_test(w, k, t, errors);
  write_programs(w, k, modern);
  return w.error.empty() && errors.size() == before;
}

}  // namespace kit

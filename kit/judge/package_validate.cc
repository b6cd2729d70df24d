#include "judge/package_validate.h"

#include "base/problem_file.h"
#include "judge/default_validator.h"
#include "judge/package_grade.h"

namespace kit {

namespace {

// The validator's lines as one: its judge message, line ends made "; ".
std::string one_line(const std::string& message) {
  std::string line;
  bool start = true;  // at a line's start, whose indent goes
  for (char ch : message) {
    if (ch == '\n') line += "; ";
    else if (!(start && ch == ' ')) line += ch;
    start = ch == '\n' || (start && ch == ' ');
  }
  while (line.size() >= 2 && line.compare(line.size() - 2, 2, "; ") == 0) line.resize(line.size() - 2);
  return line;
}

Validation by_default(const problems::ProblemPackage& p, int index, const std::string& answer, const std::string& output) {
  Validation v;
  icpc::ValidatorFlags flags;
  std::string usage;
  if (!icpc::parse_validator_flags(output_flags(p, index), flags, usage))
    return v.failure = "the default validator refuses its flags: " + one_line(usage), v;
  const icpc::Judgement j = icpc::default_validate(answer, output, flags);
  v.accepted = j.accepted;
  v.message = one_line(j.message);
  return v;
}

}  // namespace

Validation validate_output(const problems::ProblemPackage& p, int pkg_fd, int index, const std::string& output,
                           const Options&) {
  const problems::PackageTest& t = p.tests[static_cast<std::size_t>(index)];
  std::string answer, why;
  Validation v;
  if (!problem_file::read_at(pkg_fd, t.ans, problem_file::Kind::answer, answer, why))
    return v.failure = p.dir + "/" + t.ans + ": " + why, v;
  return by_default(p, index, answer, output);
}

}  // namespace kit

#include "judge/package_validate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "base/fd.h"
#include "base/path.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/compile.h"
#include "judge/default_validator.h"
#include "judge/interactive.h"
#include "judge/package_grade.h"
#include "judge/package_programs.h"
#include "kitio.h"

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

// How much of a feedback file is read: enough for any message a person reads.
constexpr long long feedback_bytes = 128 << 10;

// A feedback file the validator wrote: a regular file of one link, read without blocking,
// its first 128 KiB; empty when there is none.
std::string feedback(int box, const std::string& name) {
  std::string why, bytes;
  Fd dir(openat(box, "feedback", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd fd(dir ? stage::open_output(dir.get(), name, why) : -1);
  if (fd) kitio::read_rest(fd.get(), bytes, feedback_bytes);
  if (bytes.size() > static_cast<std::size_t>(feedback_bytes)) bytes.resize(static_cast<std::size_t>(feedback_bytes));
  return bytes;
}

// The box of one validation: the test's input and answer, readable by the validator, and an
// empty feedback folder it may write.
bool fill_box(stage::Scratch& box, int pkg_fd, const problems::PackageTest& t, const Identity& id, std::string& error) {
  if (!box.fresh(160, error)) return false;
  for (const auto& [from, to, kind] : {std::tuple{t.in, "input", problem_file::Kind::input},
                                       std::tuple{t.ans, "answer", problem_file::Kind::answer}}) {
    std::string why;
    Fd in(problem_file::open_at(pkg_fd, from, kind, why));
    if (!in) return error = from + ": " + why, false;
    if (!stage::copy_fd_at(in.get(), box.fd(), to, 0644, id.drop, id.uid, id.gid, problem_file::bound(kind), id.cancel_fd))
      return error = "cannot copy " + from + " for the validator", false;
  }
  if (mkdirat(box.fd(), "feedback", 0700) != 0) return error = std::string("cannot make the feedback folder: ") + std::strerror(errno), false;
  if (id.drop && (fchownat(box.fd(), "feedback", id.uid, id.gid, AT_SYMLINK_NOFOLLOW) != 0 || fchown(box.fd(), id.uid, id.gid) != 0))
    return error = std::string("cannot hand the validator's box over: ") + std::strerror(errno), false;
  return true;
}

// The team's output as a file the validator reads on its standard input.
Fd output_file(const std::string& work, const std::string& output, std::string& error) {
  const std::string path = work + "/validated";
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd || write(fd.get(), output.data(), output.size()) != static_cast<ssize_t>(output.size()) ||
      lseek(fd.get(), 0, SEEK_SET) != 0)
    return error = "cannot write " + path + ": " + std::strerror(errno), Fd();
  return fd;
}

// What an exit 42 or 43 of the validator comes to, with its feedback.
void verdict_of(const problems::ProblemPackage& p, int box, int code, Validation& v) {
  v.accepted = code == 42;
  v.message = one_line(feedback(box, "judgemessage.txt"));
  const std::string score = feedback(box, "score.txt");
  if (score.empty()) {
    if (p.custom_score && v.accepted) v.failure = "the output validator accepted without a score.txt";
    return;
  }
  char* end = nullptr;
  const double s = std::strtod(score.c_str(), &end);
  while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
  if (!p.scoring) v.failure = "the output validator wrote a score.txt for a problem without scores";
  else if (!v.accepted) v.failure = "the output validator wrote a score.txt with a wrong answer";
  else if (end == score.c_str() || *end || !std::isfinite(s)) v.failure = "the output validator's score.txt is no number";
  else v.score = s;
}

// A testlib-style checker's exit: 0 accepted, 1 (wrong answer) or 2 (presentation error)
// rejected, with what it said as the why line; 3 is its own failure, and anything else
// (7, partial points, too) is none of the verdicts a test takes here.
void testlib_verdict(const JudgeRun& r, const std::string& path, Validation& v) {
  const int code = r.run.ended == Ended::exited ? r.run.code : -1;
  const std::string said = one_line(r.said.substr(0, 200));
  if (code == 0 || code == 1 || code == 2) {
    v.accepted = code == 0;
    v.message = code == 0 ? "" : said;
  } else if (r.run.ended == Ended::cancelled) {
    v.failure = "interrupted";
  } else {
    v.failure = "the checker " + path + " ended with " + describe(r.run) +
                (code == 3 ? " (its own failure)" : r.run.ended == Ended::exited ? " (not 0, 1, 2 or 3)" : "") +
                (said.empty() ? std::string() : ": " + said);
  }
}

// An ICPC validator's end: 42 or 43 with its feedback; anything else is its failure.
void icpc_verdict(const problems::ProblemPackage& p, int box, const JudgeRun& r, const std::string& path,
                  Validation& v) {
  if (r.run.ended == Ended::exited && (r.run.code == 42 || r.run.code == 43)) verdict_of(p, box, r.run.code, v);
  else if (r.run.ended == Ended::cancelled) v.failure = "interrupted";
  else
    v.failure = "the output validator " + path + " ended with " + describe(r.run) +
                (r.run.ended == Ended::exited ? " (not 42 or 43)" : "") +
                (r.said.empty() ? std::string() : ": " + one_line(r.said.substr(0, 200)));
}

// One test by the package's own validator, the team's output on its standard input: by the
// ICPC protocol (`input answer feedback/ flags`), or as a testlib-style checker (`input output
// answer`, the output then a file of the box too).
Validation by_program(const problems::ProblemPackage& p, int pkg_fd, int index, const std::string& output, const Options& o) {
  Validation v;
  const problems::PackageTest& t = p.tests[static_cast<std::size_t>(index)];
  const Identity& id = o.identity;
  stage::Scratch box(o.work + "/validate");
  std::string error;
  Fd in = output_file(o.work, output, error);
  if (!in || !fill_box(box, pkg_fd, t, id, error)) return v.failure = error, v;
  const std::string at = id.isolate ? "/box" : box.path();
  std::vector<std::string> args = {at + "/input", at + "/answer", at + "/feedback/"};
  for (const std::string& w : output_flags(p, index)) args.push_back(w);
  if (p.testlib_checker) {
    if (!stage::copy_fd_at(in.get(), box.fd(), "output", 0644, id.drop, id.uid, id.gid,
                           static_cast<long long>(output.size()), id.cancel_fd) ||
        lseek(in.get(), 0, SEEK_SET) != 0)
      return v.failure = "cannot copy the output for the checker", v;
    args = {at + "/input", at + "/output", at + "/answer"};
  }
  const JudgeProgram prog{p.output_validators[0].path, o.validator, o.validator_binds};
  const JudgeRun r = run_program(prog, args, box.path(), in.get(), validator_limits(p), id, o.work);
  if (p.testlib_checker) testlib_verdict(r, prog.path, v);
  else icpc_verdict(p, box.fd(), r, prog.path, v);
  if (!box.clear(error) && v.failure.empty()) v.failure = error;
  return v;
}

grader::Verdict verdict_of(icpc::Verdict v) {
  switch (v) {
    case icpc::Verdict::AC: return grader::Verdict::correct;
    case icpc::Verdict::WA: return grader::Verdict::incorrect;
    case icpc::Verdict::TLE: return grader::Verdict::time_limit;
    case icpc::Verdict::RTE: return grader::Verdict::runtime_error;
    case icpc::Verdict::MLE: return grader::Verdict::memory_limit;
    case icpc::Verdict::OLE: return grader::Verdict::output_limit;
    case icpc::Verdict::JE: break;
  }
  return grader::Verdict::kit_failure;
}

// The validator's request of an interactive test, its box filled.
sandbox::Request validator_request(const problems::ProblemPackage& p, int index, const stage::Scratch& box,
                                   const Options& o) {
  const std::string at = o.identity.isolate ? "/box" : box.path();
  std::vector<std::string> argv = o.validator;
  for (const std::string& a : {at + "/input", at + "/answer", at + "/feedback/"}) argv.push_back(a);
  for (const std::string& w : output_flags(p, index)) argv.push_back(w);
  sandbox::Request q = request_for(argv, box.path(), validator_limits(p), o.identity, "");
  if (q.isolate) {
    q.binds.push_back({folder_of(o.validator[0]), program_view, false});
    q.argv[0] = program_view + ("/" + name_of(o.validator[0]));
    for (const std::string& b : o.validator_binds) q.binds.push_back({b, b, false});
  }
  return q;
}

}  // namespace

Interaction interact(const problems::ProblemPackage& p, int pkg_fd, int index, const sandbox::Request& submission,
                     const Options& o) {
  Interaction in;
  stage::Scratch box(o.work + "/validate");
  std::string error;
  if (!fill_box(box, pkg_fd, p.tests[static_cast<std::size_t>(index)], o.identity, error)) return in.failure = error, in;
  icpc::InteractiveRequest q;
  q.submission = submission;
  q.validator = validator_request(p, index, box, o);
  const icpc::InteractiveResult r = icpc::run_interactive(q);
  in.run = r.submission;
  in.verdict = verdict_of(r.verdict);
  in.message = one_line(feedback(box.fd(), "judgemessage.txt"));
  if (r.cancelled) in.failure = "interrupted";
  else if (r.verdict == icpc::Verdict::JE) in.failure = "the interaction failed: " + r.why;
  if (!box.clear(error) && in.failure.empty()) in.failure = error;
  return in;
}

Validation validate_output(const problems::ProblemPackage& p, int pkg_fd, int index, const std::string& output,
                           const Options& o) {
  if (!o.validator.empty()) return by_program(p, pkg_fd, index, output, o);
  const problems::PackageTest& t = p.tests[static_cast<std::size_t>(index)];
  std::string answer, why;
  Validation v;
  if (!problem_file::read_at(pkg_fd, t.ans, problem_file::Kind::answer, answer, why))
    return v.failure = p.dir + "/" + t.ans + ": " + why, v;
  return by_default(p, index, answer, output);
}

}  // namespace kit

/*
 * Readies problem packages for grading. One part builds the package's validators and feeds each
 * test input to them in a scratch box. Another grades the package's own submissions through the
 * same grading path a contestant takes, and turns their CPU times into a limit. The last gathers
 * the packages of a contest folder with their limits and tests. Results travel in the caller's
 * Options: the validator command is stored there first and copied along when submissions are
 * timed, so preparation comes before timing where a package brings its own output validator.
 */
#include "judge/package_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/contest.h"
#include "judge/package_grade.h"
#include "judge/package_programs.h"
#include "judge/package_time_limit.h"
#include "judge/pool.h"
#include "kitio.h"

namespace kit {

namespace {

// The first line of what a program said, for a message.
std::string first_line(const std::string& said) {
  const std::string line = said.substr(0, said.find('\n'));
  // Cut at 200 bytes, so a message gets 203 at most with the dots; text without a newline counts
  // as one line.
  return line.size() > 200 ? line.substr(0, 200) + "..." : line;
}

// The input of test `index` through one input validator; empty when it is valid.
std::string check_input(const Options& o, const JudgeProgram& v, int pkg, int index, const std::string& work) {
  const problems::ProblemPackage& p = *o.package;
  const problems::PackageTest& t = p.tests[static_cast<std::size_t>(index)];
  std::string why;
  Fd in(problem_file::open_at(pkg, t.in, problem_file::Kind::input, why));
  if (!in) return p.dir + "/" + t.in + ": " + why;
  stage::Scratch box(work + "/check");
  if (!box.fresh(16, why)) return why;
  // The kit makes the box, so when the validator runs as another user it must own the folder
  // before the run starts.
  if (o.identity.drop && fchown(box.fd(), o.identity.uid, o.identity.gid) != 0) return "cannot hand the box over";
  const JudgeRun r = run_program(v, group_flags(p, index, "input_validator_flags"), box.path(), in.get(),
                                 validator_limits(p), o.identity, work);
  box.clear(why);
  // 42 is the one code that accepts: exit 0, a signal or a limit reached all end in the refusal
  // below.
  if (r.run.ended == Ended::exited && r.run.code == 42) return "";
  std::string said = first_line(r.said);
  return p.dir + "/" + t.in + ": refused by " + v.path + " (" + describe(r.run) + ")" + (said.empty() ? "" : ": " + said);
}

}  // namespace

bool prepare_package(Options& o, const std::string& work, bool check_inputs, std::vector<std::string>& errors) {
  const problems::ProblemPackage& p = *o.package;
  std::string error;
  // A folder left by an earlier call is reused. Mode 0711 lets another user reach a known path
  // inside without listing the folder.
  if (mkdir(work.c_str(), 0711) != 0 && errno != EEXIST)
    return errors.push_back(work + ": " + std::strerror(errno)), false;
  // Only these packages need a program to judge output, and only the first output validator listed
  // is built.
  if (p.custom_output || p.interactive) {
    JudgeProgram v;
    if (!build_program(p, p.output_validators[0], work + "/output-validator", o.identity, v, error))
      return errors.push_back(error), false;
    o.validator = v.command;
    o.validator_binds = v.binds;
  }
  if (!check_inputs) return true;
  std::string why;
  Fd pkg(problem_file::open_dir(p.dir, why));
  if (!pkg) return errors.push_back(p.dir + " " + why), false;
  // Faults are collected rather than returned at the first: a validator that does not build is
  // noted and the next one still checks every test.
  for (std::size_t k = 0; k < p.input_validators.size(); ++k) {
    JudgeProgram v;
    if (!build_program(p, p.input_validators[k], work + "/input-validator-" + std::to_string(k), o.identity, v, error)) {
      errors.push_back(error);
      continue;
    }
    for (std::size_t t = 0; t < p.tests.size() && !pool::cancelled(); ++t) {
      const std::string fault = check_input(o, v, pkg.get(), static_cast<int>(t), work);
      if (!fault.empty()) errors.push_back(fault);
    }
  }
  // Faults already in the vector count too, so the caller passes it empty.
  return errors.empty();
}

namespace {

// The slowest CPU time of submission `prog` over every test; false, with `error`, when it
// cannot be built or, being `accepted`, is not accepted on every test.
bool time_of(const Options& o, const problems::PackageProgram& prog, const std::string& work, bool accepted,
             double& slowest, std::string& error) {
  JudgeProgram built;
  if (!build_program(*o.package, prog, work, o.identity, built, error)) return false;
  // A copy, so that the 10 s limit and the submission's own work folder do not leak into the
  // options contestants are graded with.
  Options sub = o;
  sub.limits.cpu_s = 10;
  sub.limits.wall_s = 0;
  sub.work = work;
  const Outcome out = grade_package({prog.path, built.command, built.binds}, sub);
  slowest = 0;
  for (const TestResult& t : out.tests) {
    slowest = std::max(slowest, t.run.cpu_s);
    // Verdicts matter only for accepted submissions; one meant to be too slow may fail tests, and
    // its CPU time still counts.
    if (accepted && t.verdict != grader::Verdict::correct)
      return error = prog.path + " is not accepted on test " + std::to_string(t.test) + " (" + describe(t.run) + ")", false;
  }
  // Checked after the loop, because an interrupted or failed grading may hold times for only some
  // tests, and a limit must not rest on those.
  if (out.failed || out.interrupted) return error = prog.path + ": " + (out.interrupted ? "interrupted" : "the kit failed on it"), false;
  return true;
}

// Shortest form: 1.0 gives "1 s" and 0.25 gives "0.25 s".
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}

std::string fixed3(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

bool derive_time_limit(Options& o, const std::string& work, std::string& said, std::vector<std::string>& errors) {
  const problems::ProblemPackage& p = *o.package;
  icpc::TimeLimitInputs in;
  in.v2023 = p.version == problems::PackageVersion::v2023_07;
  in.time_multiplier = p.limits.time_multiplier;
  in.ac_to_time_limit = p.limits.ac_to_time_limit;
  in.time_limit_to_tle = p.limits.time_limit_to_tle;
  in.time_resolution = p.limits.time_resolution;
  int accepted = 0;
  if (mkdir(work.c_str(), 0711) != 0 && errno != EEXIST) return errors.push_back(work + ": " + std::strerror(errno)), false;
  for (std::size_t k = 0; k < p.submissions.size(); ++k) {
    const problems::PackageProgram& s = p.submissions[k];
    const bool ac = s.category == "accepted";
    // Submissions in other categories are never built here; too-slow ones serve only the 2023-07
    // rule.
    if (!ac && !(in.v2023 && s.category == "time_limit_exceeded")) continue;
    double slowest = 0;
    std::string error;
    if (!time_of(o, s, work + "/submission-" + std::to_string(k), ac, slowest, error)) return errors.push_back(error), false;
    // Keeps the two extremes: accepted runs of 0.4 and 0.7 leave 0.7, too-slow runs of 3 and 2.5
    // leave 2.5. The optional stays empty until a first too-slow submission is timed.
    if (ac) ++accepted, in.slowest_accepted = std::max(in.slowest_accepted, slowest);
    else in.fastest_too_slow = std::min(in.fastest_too_slow.value_or(slowest), slowest);
  }
  // Too-slow submissions alone give no limit, even though they have been run by now.
  if (accepted == 0) {
    said = "time limit " + seconds(o.limits.cpu_s) + ", the kit's default (no accepted submission to derive it from)";
    return true;
  }
  double limit = 0;
  std::string error;
  // The options are changed only after the rule succeeds, so a failure leaves the earlier limit
  // standing.
  if (!icpc::package_time_limit(in, limit, error)) return errors.push_back(p.dir + ": " + error), false;
  o.limits.cpu_s = limit;
  // The times themselves change from run to run: they go to standard error, the limit to `said`.
  said = "time limit " + seconds(limit) + ", from " + std::to_string(accepted) + " accepted submission" +
         (accepted == 1 ? "" : "s");
  std::fprintf(stderr, "kit: %s: the slowest accepted submission took %s s of CPU\n", p.short_name.c_str(),
               fixed3(in.slowest_accepted).c_str());
  return true;
}

// A field the package leaves unset keeps its value in `l`, so `l` must hold the defaults
// beforehand.
void package_limits(const problems::ProblemPackage& p, Limits& l) {
  if (p.limits.memory_mib) l.memory_mib = *p.limits.memory_mib;
  if (p.limits.output_mib) l.output_mib = *p.limits.output_mib;
  if (p.limits.time_limit_s) l.cpu_s = *p.limits.time_limit_s;
}

bool find_packages(const std::string& dir, const Limits& defaults, std::vector<ContestProblem>& found,
                   std::string& error, bool* invalid) {
  std::vector<std::string> names = kitio::entries(dir);
  // Sorted so that problems come in the same order whatever order the folder is read in.
  std::sort(names.begin(), names.end());
  for (const std::string& e : names) {
    const std::string pdir = dir + "/" + e;
    if (e[0] == '.' || !problems::is_package(pdir)) continue;
    if (std::any_of(found.begin(), found.end(), [&](const ContestProblem& cp) { return e == cp.problem->name; })) continue;
    auto package = std::make_shared<problems::ProblemPackage>();
    // The first unreadable package ends the search; those read before it stay in `found`.
    if (!problems::read_package(pdir, *package, error)) {
      if (invalid) *invalid = true;
      return false;
    }
    ContestProblem cp;
    cp.package = package;
    // The Problem holds pointers into the package's strings, so both must live equally long.
    // Shared ownership ensures that, and keeps cp.problem valid when cp is copied into `found`.
    cp.named = std::make_shared<problems::Problem>(as_problem(*package));
    cp.problem = cp.named.get();
    cp.limits = defaults;
    // Must follow the defaults, which would otherwise overwrite what the package sets.
    package_limits(*package, cp.limits);
    cp.tests = package_tests(*package);
    found.push_back(cp);
  }
  return true;
}

}  // namespace kit

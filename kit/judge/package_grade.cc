#include "judge/package_grade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/fd.h"
#include "base/path.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/board.h"
#include "judge/compile.h"
#include "judge/package_scoring.h"
#include "judge/package_validate.h"
#include "judge/pool.h"
#include "kitio.h"
#include "record/names.h"
#include "store/hash.h"

namespace kit {

using grader::Verdict;
using problems::ProblemPackage;
using problems::PackageNode;

std::vector<Test> package_tests(const ProblemPackage& p) {
  std::vector<Test> tests;
  for (std::size_t k = 0; k < p.tests.size(); ++k) tests.push_back({static_cast<int>(k) + 1, p.dir, p.tests[k].name});
  return tests;
}

int package_points(const ProblemPackage& p, int index) {
  if (p.tests[static_cast<std::size_t>(index)].sample) return 0;
  int secret = 0, before = 0;
  for (std::size_t k = 0; k < p.tests.size(); ++k) {
    if (p.tests[k].sample) continue;
    if (static_cast<int>(k) < index) ++before;
    ++secret;
  }
  return p.points / secret + (before < p.points % secret ? 1 : 0);
}

namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The groups from data/ down to test `index`, outermost first; false when it is not below `n`.
bool path_to(const PackageNode& n, int index, std::vector<const PackageNode*>& path) {
  if (!n.group) return n.test == index;
  path.push_back(&n);
  for (const PackageNode& child : n.children)
    if (path_to(child, index, path)) return true;
  path.pop_back();
  return false;
}

}  // namespace

std::vector<std::string> group_flags(const ProblemPackage& p, int index, const std::string& key) {
  std::vector<const PackageNode*> path;
  path_to(p.root, index, path);
  for (auto g = path.rbegin(); g != path.rend(); ++g) {
    if (!(*g)->testdata) continue;
    auto f = (*g)->testdata->find(key);
    if (f != (*g)->testdata->end()) return words_of(f->second);
  }
  return {};
}

std::vector<std::string> output_flags(const ProblemPackage& p, int index) {
  std::vector<std::string> words = words_of(p.validator_flags);
  for (const std::string& w : group_flags(p, index, "output_validator_flags")) words.push_back(w);
  return words;
}

problems::Problem as_problem(const ProblemPackage& p) {
  problems::Problem x{};
  x.name = p.short_name.c_str();
  x.output = p.output_file.empty() ? "standard output" : p.output_file.c_str();
  x.answer = "";
  return x;
}

namespace {

// One contestant's grading of a package: its folders, the request its runs share, and what it
// has found so far.
struct Grading {
  const Contestant& c;
  const Options& o;
  const ProblemPackage& p;
  Outcome out;
  std::string judge_path;
  Fd judge;  // the kit's own folder: standard output is written here, never in the box
  Fd pkg;
  stage::Scratch scratch;
  sandbox::Request request;
  store::Run last;
  ScoringTree tree;                 // a scoring package's groups
  std::optional<double> score;      // the score.txt of the test just judged
  double exact = 0;                 // that test's score, before it is rounded to points
  bool stopped = false;             // the grading cannot go on: every later test goes unrun

  Grading(const Contestant& contestant, const Options& options)
      : c(contestant), o(options), p(*options.package), judge_path(options.work + "/judge"),
        scratch(options.work + "/run") {
    out.name = c.name;
  }
  void kit_failure(const std::string& why) {
    out.failed = true;
    out.failures.push_back(why);
    std::fprintf(stderr, "kit: %s\n", printable(why).c_str());
  }
};

bool open_folders(Grading& g) {
  std::string why;
  mkdir(g.judge_path.c_str(), 0700);  // there already when a test was tried before
  g.judge.reset(stage::open_dir(g.judge_path));
  if (!g.judge) return g.kit_failure("cannot make " + g.judge_path + ": " + std::strerror(errno)), false;
  g.pkg.reset(problem_file::open_dir(g.p.dir, why));
  if (!g.pkg) return g.kit_failure("cannot open the package " + g.p.dir + ": " + why), false;
  const std::vector<std::string>& command = g.c.command;
  g.request = request_for(command, "", g.o.limits, g.o.identity, g.p.output_file);
  if (g.request.isolate && !command.empty()) {
    g.request.binds.push_back({folder_of(command[0]), program_view, false});
    g.request.argv[0] = program_view + ("/" + name_of(command[0]));
    for (const std::string& b : g.c.binds) g.request.binds.push_back({b, b, false});
  }
  return true;
}

// What one run of a test left: how it ended, and the output taken.
struct Ran {
  RunResult run;
  std::string output;
  bool output_taken = false;
  std::string not_taken;  // why an output that is there was not taken
  std::optional<Interaction> interaction;  // an interactive test's
};

const char* const stdout_file = "stdout";

// The input into the box (a named input) or onto standard input, standard output into the
// kit's folder, and the run. False when the kit could not stage it (`error`).
bool run_once(Grading& g, int index, Ran& r, std::string& error) {
  const problems::PackageTest& t = g.p.tests[static_cast<std::size_t>(index)];
  std::string why;
  Fd in(problem_file::open_at(g.pkg.get(), t.in, problem_file::Kind::input, why));
  if (!in) return error = g.p.dir + "/" + t.in + ": " + why, false;
  struct stat st;
  const long long input_bytes = fstat(in.get(), &st) == 0 ? st.st_size : 0;
  const long box_mib = static_cast<long>(input_bytes >> 20) + 1 + 2 * g.o.limits.output_mib + 16;
  if (!g.scratch.fresh(box_mib, error)) return false;
  const Identity& id = g.o.identity;
  if (!g.p.input_file.empty() &&
      !stage::copy_fd_at(in.get(), g.scratch.fd(), g.p.input_file, 0644, id.drop, id.uid, id.gid,
                         problem_file::bound(problem_file::Kind::input), id.cancel_fd))
    return error = pool::cancelled() ? "interrupted" : "cannot copy " + t.in + " into the scratch folder", false;
  if (id.drop && fchown(g.scratch.fd(), id.uid, id.gid) != 0)
    return error = "cannot hand the scratch folder over: " + std::string(std::strerror(errno)), false;
  if (g.p.interactive) {
    g.request.box = g.scratch.path();
    r.interaction = interact(g.p, g.pkg.get(), index, g.request, g.o);
    r.run = r.interaction->run;
    return g.scratch.clear(error);
  }
  Fd out;
  if (g.p.output_file.empty()) {
    out.reset(openat(g.judge.get(), stdout_file, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return error = "cannot make " + g.judge_path + "/" + stdout_file + ": " + std::strerror(errno), false;
  }
  g.request.box = g.scratch.path();
  g.request.stdin_fd = g.p.input_file.empty() ? in.get() : -1;
  g.request.stdout_fd = out ? out.get() : -1;
  r.run = sandbox::run(g.request);
  g.request.stdin_fd = g.request.stdout_fd = -1;
  // The output: what standard output got, or the named file as the classic problems take it
  // (a regular file of one link, read without blocking), no more than the output limit.
  const long long most = g.o.limits.output_bytes();
  Fd from;
  if (out) from.reset(out.release());
  else if (std::string name = stage::find_name_at(g.scratch.fd(), g.p.output_file); !name.empty())
    from.reset(stage::open_output(g.scratch.fd(), name, r.not_taken));
  if (from && lseek(from.get(), 0, SEEK_SET) == 0 && kitio::read_rest(from.get(), r.output, most) == 0)
    r.output_taken = true;
  else if (from) r.not_taken = "cannot be read within the output limit";
  return g.scratch.clear(error);
}

// A run the sandbox could not start is tried again, 3 times in all.
bool run_test(Grading& g, int index, Ran& r, std::vector<std::string>& reasons) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::string error;
    r = Ran{};
    if (!run_once(g, index, r, error)) {
      if (pool::cancelled()) g.out.interrupted = true;
      else g.kit_failure(error);
      return false;
    }
    if (r.run.ended != Ended::sandbox_error || pool::cancelled()) return true;
    reasons.push_back(r.run.detail);
  }
  return true;
}

// How the run ended decides, where it did not end with exit code 0.
bool ended_badly(const Grading& g, TestResult& t) {
  const RunResult& run = t.run;
  switch (run.ended) {
    case Ended::cpu_limit:
    case Ended::wall_limit: t.verdict = Verdict::time_limit; return true;
    case Ended::memory_limit: t.verdict = Verdict::memory_limit; return true;
    case Ended::output_limit: t.verdict = Verdict::output_limit; return true;
    case Ended::signal: t.verdict = Verdict::runtime_error, t.why = "the program was ended by " + describe(run); return true;
    case Ended::exited:
      if (run.code == 0 || g.o.accept_exit_code) return false;
      t.verdict = Verdict::runtime_error;
      t.why = "the program ended with exit code " + std::to_string(run.code) + ", not 0";
      return true;
    default: t.verdict = Verdict::kit_failure; return true;
  }
}

void judge_test(Grading& g, int index, const Ran& ran, TestResult& t) {
  const problems::PackageTest& test = g.p.tests[static_cast<std::size_t>(index)];
  if (ran.interaction) {
    t.verdict = ran.interaction->verdict;
    // The validator's message is its verdict's reason; a run stopped for its own limit or end
    // has that as its reason instead, whatever the validator wrote meanwhile.
    if (t.verdict == Verdict::incorrect || t.verdict == Verdict::correct) t.why = ran.interaction->message;
    else if (t.verdict == Verdict::runtime_error) t.why = "the program ended with " + describe(t.run);
    if (ran.interaction->failure.empty()) return;
    t.verdict = Verdict::kit_failure;
    t.why = ran.interaction->failure;
    return g.kit_failure("test " + std::to_string(index + 1) + " (" + test.name + "): " + t.why);
  }
  if (ended_badly(g, t)) return;
  if (!ran.output_taken) {
    t.verdict = Verdict::missing;
    t.why = ran.not_taken.empty() ? "the program wrote no " + g.p.output_file
                                  : "the output " + g.p.output_file + " " + ran.not_taken + ": not taken";
    return;
  }
  Validation v = validate_output(g.p, g.pkg.get(), index, ran.output, g.o);
  if (v.failure.empty()) {
    t.verdict = v.accepted ? Verdict::correct : Verdict::incorrect;
    // Why an answer is wrong; what a validator says of a right one is no reason.
    if (!v.accepted) t.why = v.message;
    g.score = v.score;
  } else {
    t.verdict = Verdict::kit_failure;
    t.why = v.failure;
    g.kit_failure("test " + std::to_string(index + 1) + " (" + test.name + "): " + v.failure);
  }
}

std::string verdict_text(const TestResult& t) {
  switch (t.verdict) {
    case Verdict::correct: return "correct";
    case Verdict::incorrect: return "wrong answer";
    case Verdict::missing: return "no output";
    case Verdict::runtime_error: return "runtime error";
    case Verdict::time_limit: return "time limit";
    case Verdict::memory_limit: return "memory limit";
    case Verdict::output_limit: return "output limit";
    case Verdict::kit_failure: return "KIT FAILURE: not graded";
    default: return "not graded";
  }
}

void show(Grading& g, const TestResult& t, const std::string& name) {
  const bool sample = g.p.tests[static_cast<std::size_t>(t.test - 1)].sample;
  g.out.text += "test " + std::to_string(t.test) + " " + printable(name) + ": " + run_figures(t.run) + "\n";
  const std::string points = g.p.scoring ? "score " + score_text(g.exact)
                                         : std::to_string(t.points) + (t.points == 1 ? " point" : " points");
  g.out.text += verdict_text(t) + (sample ? " (sample)" : "") + ": " + points + "\n";
  if (!t.why.empty()) g.out.text += "  why: " + printable(t.why) + "\n";
}

// The test's progress line, once the test is kept: a line seen is a test a kill cannot lose.
void say_progress(const Grading& g, const TestResult& t, const std::string& name, std::size_t done) {
  board::say(shown_name(g.c.name) + " " + g.p.short_name + " test " + std::to_string(t.test) + " " + printable(name) +
             " (" + std::to_string(done) + " of " + std::to_string(g.o.tests.size()) + "): " + verdict_text(t));
}

// The output's first bytes, size and hash, for an appeal.
void keep_output(Grading& g, const Ran& ran) {
  g.last = store::Run{};
  if (!ran.output_taken) return;
  g.last.output = ran.output.substr(0, store::output_kept_bytes);
  g.last.output_size = static_cast<long long>(ran.output.size());
  g.last.output_sha256 = store::sha256_hex(ran.output);
}

bool one_test(Grading& g, const Test& test) {
  const int index = test.number - 1;
  TestResult t;
  t.test = test.number;
  g.score.reset();
  Ran ran;
  std::vector<std::string> reasons;
  if (!run_test(g, index, ran, reasons)) return false;
  // An interactive run that its validator stopped is not the kit's interrupt.
  if (ran.run.ended == Ended::cancelled && (!ran.interaction || pool::cancelled()))
    return g.out.interrupted = true, false;
  t.run = ran.run;
  keep_output(g, ran);
  if (ran.run.ended == Ended::sandbox_error) {
    t.verdict = Verdict::kit_failure;
    t.why = "the run could not be started (" + std::to_string(reasons.size()) + " tries): " + ran.run.detail;
    g.kit_failure("test " + std::to_string(t.test) + ": " + t.why);
  } else {
    judge_test(g, index, ran, t);
  }
  if (g.p.scoring) {
    const icpc::GroupRules& rules = g.tree.test_rules[static_cast<std::size_t>(index)];
    g.exact = t.verdict != Verdict::correct ? rules.reject_score : g.score.value_or(rules.accept_score);
    t.points = static_cast<int>(std::lround(g.exact));
  } else {
    t.points = t.verdict == Verdict::correct ? package_points(g.p, index) : 0;
  }
  g.out.total += t.points;
  show(g, t, test.name);
  g.out.tests.push_back(t);
  return true;
}

// A test graded before, taken as it was.
void take_kept(Grading& g, const store::Run& k, const Test& test, std::size_t done) {
  const TestResult t = kept_result(k);
  g.out.text += k.text;
  g.out.total += t.points;
  g.out.tests.push_back(t);
  board::say(shown_name(g.c.name) + " " + g.p.short_name + " test " + std::to_string(t.test) + " " +
             printable(test.name) + " (" + std::to_string(done) + " of " + std::to_string(g.o.tests.size()) +
             "): " + verdict_text(t) + ", graded before, taken from the store");
}

bool graded_test(Grading& g, const Test& test, std::size_t done) {
  const std::size_t text_at = g.out.text.size(), tests_at = g.out.tests.size();
  const bool go_on = one_test(g, test);
  if (g.out.tests.size() == tests_at) return go_on;
  const std::string failure = keep_test(g.o, g.out, test.number, text_at, std::move(g.last));
  if (!failure.empty()) g.kit_failure(failure);
  say_progress(g, g.out.tests.back(), test.name, done);
  return go_on;
}

// Test `index` run, or taken from the store, and shown; its outcome for the group scoring.
// Once the grading has stopped, the tests after go unrun, as judge errors.
icpc::TestOutcome test_at(Grading& g, int index, std::size_t& done) {
  const icpc::TestOutcome none{icpc::Verdict::JE, std::nullopt};
  if (g.stopped || pool::cancelled()) {
    if (pool::cancelled()) g.out.interrupted = true;
    g.stopped = true;
    return none;
  }
  const Test& t = g.o.tests[static_cast<std::size_t>(index)];
  auto kept = g.o.kept.find(t.number);
  if (kept != g.o.kept.end()) {
    take_kept(g, kept->second, t, ++done);
    return {icpc_verdict(kept->second.record.verdict), static_cast<double>(kept->second.record.points)};
  }
  if (!graded_test(g, t, ++done)) {
    g.stopped = true;
    return none;
  }
  const TestResult& r = g.out.tests.back();
  return {icpc_verdict(r.verdict), r.verdict == Verdict::correct ? std::optional<double>(g.exact) : std::nullopt};
}

// A scoring package: its groups judged by their rules, the tests a group reaches run in order.
void by_groups(Grading& g, std::size_t& done) {
  std::string error;
  icpc::Scored scored{icpc::Verdict::JE, 0, ""};
  if (!scoring_tree(g.p, g.tree, error) ||
      !icpc::judge_tree(g.tree.root, [&](int index) { return test_at(g, index, done); }, scored, error))
    return g.kit_failure(error);
  if (g.out.interrupted) return;
  if (scored.verdict == icpc::Verdict::JE && !scored.why.empty()) g.kit_failure(scored.why);
  g.out.total = static_cast<int>(std::lround(scored.score));
  const std::optional<double> full = icpc::full_score(g.tree.root.rules, g.p.minimise);
  g.out.report = g.p.short_name + ": " + icpc::verdict_name(scored.verdict) + ", score " + score_text(scored.score) +
                 (full ? " of " + score_text(*full) : std::string()) + "\n";
  g.out.text += g.out.report;
}

}  // namespace

Outcome grade_package(const Contestant& c, const Options& o) {
  Grading g(c, o);
  if (!open_folders(g)) return g.out;
  std::size_t done = 0;
  if (g.p.scoring) {
    by_groups(g, done);
    return g.out;
  }
  for (std::size_t k = 0; k < o.tests.size() && !g.stopped; ++k) test_at(g, static_cast<int>(k), done);
  if (!g.out.interrupted) {
    g.out.report = g.p.short_name + ": " + std::to_string(g.out.total) + " of " + std::to_string(g.p.points) + " points\n";
    g.out.text += g.out.report;
  }
  return g.out;
}

}  // namespace kit

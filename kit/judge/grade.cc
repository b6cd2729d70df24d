#include "judge/grade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/path.h"
#include "base/fd.h"
#include "base/stage.h"
#include "base/tool.h"
#include "judge/compile.h"
#include "judge/pool.h"
#include "kitio.h"
#include "record/results.h"
#include "sandbox/sandbox.h"

namespace kit {

namespace {

using grader::Verdict;
using kitio::same_name;

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Removes every case-variant of `name` in the open folder.
bool remove_variants(int dirfd, const std::string& name) {
  bool ok = true;
  for (const std::string& e : stage::entries_at(dirfd))
    if (same_name(e, name)) ok = stage::remove_at(dirfd, e) && ok;
  return ok;
}

// The graders name their files in the working folder: the kit's process stands in the
// grading folder only while it grades there, and goes back to where it was.
class InFolder {
 public:
  explicit InFolder(int dirfd) : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    ok_ = back_ && fchdir(dirfd) == 0;
  }
  ~InFolder() {
    // The folder it came from is held open: going back needs no path that could be gone.
    if (ok_) static_cast<void>(!fchdir(back_.get()));
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  Fd back_;
  bool ok_ = false;
};

// One contestant's grading: the folders it works in, the request its runs share, and what
// it has found so far.
struct Grading {
  const Contestant& c;
  const Options& o;
  const Problem& p;
  Outcome out;
  std::string judge_path;
  Fd judge;  // where the output meets the answer
  stage::Scratch scratch;
  sandbox::Request request;

  Grading(const Contestant& contestant, const Options& options)
      : c(contestant), o(options), p(*options.problem), judge_path(options.work + "/judge"),
        scratch(options.work + "/run") {
    out.name = c.name;
  }

  void kit_failure(const std::string& why) {
    out.failed = true;
    out.text += "kit: " + why + "\n";
    std::fprintf(stderr, "kit: %s\n", printable(why).c_str());
  }
  bool empty_judge() { return remove_variants(judge.get(), p.answer) && remove_variants(judge.get(), p.output); }
};

bool open_judge(Grading& g) {
  if (mkdir(g.judge_path.c_str(), 0700) != 0 && errno != EEXIST)
    g.kit_failure("cannot make " + g.judge_path + ": " + std::strerror(errno));
  g.judge.reset(stage::open_dir(g.judge_path));
  if (!g.judge) {
    g.kit_failure("cannot open " + g.judge_path + ": " + std::strerror(errno));
    return false;
  }
  // In the sandbox the program is seen in a folder of its own, read-only.
  const std::vector<std::string>& command = g.c.command;
  g.request = request_for(command, "", g.o.limits, g.o.identity, g.p.output);
  if (g.request.isolate && !command.empty()) {
    g.request.binds.push_back({folder_of(command[0]), program_view, false});
    g.request.argv[0] = program_view + ("/" + name_of(command[0]));
  }
  return true;
}

// A fresh scratch folder holding the test's input only, never the reference answer; it is
// the kit's until it is full, then handed to the contestant's user.
bool stage_input(Grading& g, const Test& t, int test_fd, std::string& error) {
  std::vector<std::string> inputs;
  long long input_bytes = 0;
  for (const std::string& e : stage::entries_at(test_fd)) {
    bool wanted = g.p.input ? same_name(e, g.p.input) : !same_name(e, g.p.answer);
    struct stat st;
    // Only regular files are inputs: a link or a folder in a test folder is not.
    if (!wanted || fstatat(test_fd, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    inputs.push_back(e);
    input_bytes += st.st_size;
  }
  const Identity& id = g.o.identity;
  const long box_mib = static_cast<long>(input_bytes >> 20) + 2 * g.o.limits.output_mib + 16;
  if (!g.scratch.fresh(box_mib, error)) return false;
  for (const std::string& name : inputs)
    if (!stage::copy_file_at(test_fd, name, g.scratch.fd(), name, 0644, id.drop, id.uid, id.gid)) {
      error = "cannot copy " + t.dir + "/" + name + " into the scratch folder";
      return false;
    }
  if (id.drop && fchown(g.scratch.fd(), id.uid, id.gid) != 0) {
    error = "cannot hand the scratch folder over: " + std::string(std::strerror(errno));
    return false;
  }
  // The answer goes in the grading folder only after the run, and only while it is graded.
  if (!g.empty_judge()) {
    error = "cannot empty the grading folder " + g.judge_path;
    return false;
  }
  return true;
}

// The output is taken only as a regular file of one link, read without blocking, and no
// more of it than the output limit allows; `not_taken` says why one that is there was not.
void take_output(Grading& g, const RunResult& run, std::string& output, std::string& not_taken) {
  output = stage::find_name_at(g.scratch.fd(), g.p.output);
  if (run.ended != Ended::exited || output.empty()) return;
  Fd fd(stage::open_output(g.scratch.fd(), output, not_taken));
  if (fd && !stage::copy_fd_at(fd.get(), g.judge.get(), g.p.output, 0600, false, 0, 0,
                               g.o.limits.output_bytes()))
    not_taken = "cannot be read";
}

// The grader's verdict on the output in the grading folder, by the graders' own frame.
void judge_output(Grading& g, TestResult& r, const std::string& output, const std::string& not_taken) {
  grader::Judged judged;
  {
    InFolder here(g.judge.get());
    if (!here.ok()) {
      r.grader_exit = -1;
    } else {
      r.grader_exit = grader::grade(*g.p.grader, r.test, true, judged, r.grader_line);
    }
  }
  // The answer stays in the grading folder only while it is graded, never while a later
  // test runs.
  if (!g.empty_judge()) g.kit_failure("cannot empty the grading folder " + g.judge_path);
  r.why = judged.why;
  if (r.grader_exit == 0) {
    r.verdict = judged.verdict;
    r.points = judged.points;
    if (r.verdict == Verdict::missing)
      r.why = r.run.ended != Ended::exited ? "the run did not end normally: " + describe(r.run)
              : !not_taken.empty()          ? "the output " + output + " " + not_taken + ": not taken"
                                            : std::string("the program wrote no ") + g.p.output;
    return;
  }
  r.verdict = Verdict::judge_error;
  // A bad token in the output is the contestant's; anything else, a bad token in the
  // reference answer among them, is a fault of the tests or of the kit, not a verdict.
  if (r.grader_exit != kitio::err_bad_number || judged.reference_fault)
    g.out.failed = true;
  if (r.why.empty())
    r.why = r.grader_exit < 0 ? "the grader could not be started"
                              : "the grader stopped with error " + std::to_string(r.grader_exit);
}

void show(Grading& g, const TestResult& r, std::size_t done) {
  g.out.text += "test " + std::to_string(r.test) + ": " + printable(describe(r.run)) + " (CPU " +
                fixed(r.run.cpu_s, 2) + " s, wall " + fixed(r.run.wall_s, 2) + " s, " +
                fixed(static_cast<double>(r.run.peak_kib) / 1024, 1) + " MiB)\n";
  g.out.text += r.grader_line;
  if (!r.why.empty()) g.out.text += "  why: " + printable(r.why) + "\n";

  const std::size_t all = g.o.tests.size();
  std::string line = printable(g.c.name) + ": test " + std::to_string(r.test) + " (" + std::to_string(done) + " of " +
                     std::to_string(all) + ") " + verdict_word(r.verdict);
  if (g.o.progress_bar) {
    std::size_t filled = done * 20 / all;
    std::fprintf(stderr, "\r[%s%s] %-60s", std::string(filled, '#').c_str(), std::string(20 - filled, '.').c_str(),
                 line.c_str());
    if (done == all) std::fprintf(stderr, "\n");
  } else {
    std::fprintf(stderr, "kit: %s\n", line.c_str());
  }
}

enum class Step { next, stop };

// One test: staged, run, graded and shown; stop when the grading cannot go on.
Step one_test(Grading& g, const Test& t, std::size_t done) {
  TestResult r;
  r.test = t.number;
  Fd test_fd(stage::open_dir(t.dir));
  if (!test_fd) {
    g.kit_failure("cannot open the test folder " + t.dir + ": " + std::strerror(errno));
    return Step::stop;
  }
  std::string error;
  if (!stage_input(g, t, test_fd.get(), error)) {
    g.kit_failure(error);
    return Step::stop;
  }

  g.request.box = g.scratch.path();
  r.run = sandbox::run(g.request);
  if (r.run.ended == Ended::cancelled) {
    g.out.interrupted = true;
    return Step::stop;
  }
  if (r.run.ended == Ended::sandbox_error) g.kit_failure("test " + std::to_string(t.number) + ": " + describe(r.run));

  std::string output, not_taken;
  take_output(g, r.run, output, not_taken);
  const std::string answer = stage::find_name_at(test_fd.get(), g.p.answer);
  bool answer_ok = stage::copy_file_at(test_fd.get(), answer, g.judge.get(), g.p.answer, 0600);
  test_fd.reset();
  if (!g.scratch.clear(error)) g.kit_failure(error);
  if (!answer_ok) {
    g.kit_failure("cannot copy the reference answer of test " + std::to_string(t.number));
    return Step::stop;
  }

  judge_output(g, r, output, not_taken);
  g.out.total += r.points;
  show(g, r, done);
  g.out.tests.push_back(r);
  return Step::next;
}

// The score file becomes the report's file, and the kit's own report prints it.
void report(Grading& g) {
  std::string scores = stage::find_name_at(g.judge.get(), grader::score_file);
  if (!scores.empty()) {
    stage::remove_at(g.judge.get(), problems::report_file);
    stage::copy_file_at(g.judge.get(), scores, g.judge.get(), problems::report_file, 0600);
  }
  g.judge.reset();
  ToolRun report = run_tool({g.o.kit_bin + "/score-report", g.c.name}, g.judge_path);
  if (report.code != 0) g.out.failed = true;
  g.out.report = report.out;
  g.out.text += g.out.report;
}

}  // namespace

std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error) {
  std::vector<Test> tests;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "no test folder " + dir;
    return {};
  }
  for (const std::string& e : kitio::entries(dir)) {
    if (e.empty() || e.size() > 3 || !std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int n = std::stoi(e);
    std::string path = dir + "/" + e;
    if (n > 9 || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const Test& t : tests)
      if (t.number == n) {
        error = "two folders for test " + std::to_string(n) + " in " + dir;
        return {};
      }
    if (kitio::find_name_in(path, p.answer).empty()) {
      error = "test folder " + path + " has no reference answer " + p.answer;
      return {};
    }
    tests.push_back({n, path});
  }
  std::sort(tests.begin(), tests.end(), [](const Test& a, const Test& b) { return a.number < b.number; });
  if (tests.empty()) error = "no test folders (0 to 9) in " + dir;
  return tests;
}

Outcome grade(const Contestant& c, const Options& o) {
  Grading g(c, o);
  if (!open_judge(g)) return g.out;
  std::size_t done = 0;
  for (const Test& t : o.tests) {
    if (pool::cancelled()) {
      g.out.interrupted = true;
      break;
    }
    if (one_test(g, t, ++done) == Step::stop) break;
  }
  if (!g.out.interrupted) report(g);
  return g.out;
}

ProblemResult record(const Outcome& o, const Problem& p) {
  ProblemResult r;
  r.problem = p.name;
  for (const TestResult& t : o.tests) {
    TestRecord x;
    x.test = t.test;
    x.status = t.run.ended;
    if (t.run.ended == Ended::exited) x.exit_code = t.run.code;
    if (t.run.signal) x.signal = t.run.signal;
    x.ended = describe(t.run);
    x.cpu_s = t.run.cpu_s;
    x.wall_s = t.run.wall_s;
    x.peak_kib = t.run.peak_kib;
    x.verdict = t.verdict;
    x.points = t.points;
    x.why = t.why;
    r.tests.push_back(x);
  }
  r.report = o.report;
  r.total = o.total;
  r.failed = o.failed;
  return r;
}

}  // namespace kit

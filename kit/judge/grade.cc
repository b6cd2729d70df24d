#include "judge/board.h"
#include "judge/grade.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/fd.h"
#include "base/path.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "base/tool.h"
#include "judge/compile.h"
#include "judge/package_grade.h"
#include "judge/precheck.h"
#include "judge/pool.h"
#include "judge/report_text.h"
#include "judge/test_files.h"
#include "kitio.h"
#include "record/names.h"
#include "record/results.h"
#include "sandbox/sandbox.h"
#include "store/hash.h"

namespace kit {

namespace {

using grader::Verdict;
using kitio::same_name;

// "; it wrote 12 bytes to standard output": where the answer of a program that wrote no
// output file went, when it went there.
std::string wrote_to_stdout(const RunResult& run) {
  if (run.stdout_bytes <= 0) return "";
  return "; it wrote " + std::to_string(run.stdout_bytes) + (run.stdout_bytes == 1 ? " byte" : " bytes") +
         " to standard output";
}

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
  store::Run last;  // what the store keeps of the test being graded, beyond its record

  Grading(const Contestant& contestant, const Options& options)
      : c(contestant), o(options), p(*options.problem), judge_path(options.work + "/judge"),
        scratch(options.work + "/run") {
    out.name = c.name;
  }

  // A failure of the kit's own part, said at once; `in_text` false where the test's own
  // lines say it.
  void kit_failure(const std::string& why, bool in_text = true) {
    out.failed = true;
    out.failures.push_back(why);
    if (in_text) out.text += "kit: " + why + "\n";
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
  g.request.count_stdout = true;
  if (g.request.isolate && !command.empty()) {
    g.request.binds.push_back({folder_of(command[0]), program_view, false});
    g.request.argv[0] = program_view + ("/" + name_of(command[0]));
    for (const std::string& b : g.c.binds) g.request.binds.push_back({b, b, false});
  }
  return true;
}

// A fresh scratch folder holding the test's input only, never the reference answer; it is
// the kit's until it is full, then handed to the contestant's user. The input is copied as the
// problem names it, at most as much of it as an input may hold, and the box is sized by what
// was opened, so a sparse or growing file costs no more than the bound.
bool stage_input(Grading& g, const Test& t, int test_fd, std::string& error) {
  std::vector<std::pair<Fd, std::string>> inputs;
  long long input_bytes = 0;
  for (const std::string& e : input_names(g.p, test_fd)) {
    std::string why;
    Fd in(problem_file::open_at(test_fd, e, problem_file::Kind::input, why));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) return error = t.dir + "/" + printable(e) + ": " + why, false;
    input_bytes += st.st_size;
    if (input_bytes > problem_file::bound(problem_file::Kind::input))
      return error = t.dir + ": its inputs grew past the bound of a test's inputs", false;
    inputs.emplace_back(std::move(in), g.p.input ? std::string(g.p.input) : e);
  }
  const Identity& id = g.o.identity;
  const long box_mib = static_cast<long>(input_bytes >> 20) + 1 + 2 * g.o.limits.output_mib + 16;
  if (!g.scratch.fresh(box_mib, error)) return false;
  const long long most = problem_file::bound(problem_file::Kind::input);
  for (const auto& [in, name] : inputs)
    if (!stage::copy_fd_at(in.get(), g.scratch.fd(), name, 0644, id.drop, id.uid, id.gid, most, id.cancel_fd)) {
      error = pool::cancelled() ? "interrupted" : "cannot copy " + t.dir + "/" + name + " into the scratch folder";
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

// The test's reference answer into the grading folder, taken as the tests were checked.
bool stage_answer(Grading& g, int test_fd) {
  const std::string answer = stage::find_name_at(test_fd, g.p.answer);
  std::string why;
  Fd in(problem_file::open_at(test_fd, answer, problem_file::Kind::answer, why));
  return in && stage::copy_fd_at(in.get(), g.judge.get(), g.p.answer, 0600, false, 0, 0,
                                 problem_file::bound(problem_file::Kind::answer));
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

// The reference answer of test `test` as its test folder names it, for messages.
std::string answer_of(const Grading& g, int test) {
  for (const Test& t : g.o.tests)
    if (t.number == test) return t.dir + "/" + kitio::find_name_in(t.dir, g.p.answer);
  return g.p.answer;
}

// The test is the kit's failure: no points, and no score line, for the grader never judged it.
void test_failure(Grading& g, TestResult& r, const std::string& why) {
  r.verdict = Verdict::kit_failure;
  r.points = 0;
  r.why = why;
  g.kit_failure("test " + std::to_string(r.test) + ": " + why, false);
}

// A run that ends by a signal, or with an exit code other than 0 unless any is accepted,
// ended badly: whatever it wrote is not an answer.
std::optional<std::string> bad_end(const RunResult& run, bool accept_exit_code) {
  if (run.ended == Ended::signal) return "the program was ended by " + describe(run);
  if (run.ended == Ended::exited && run.code != 0 && !accept_exit_code)
    return "the program ended with exit code " + std::to_string(run.code) + ", not 0";
  return std::nullopt;
}

// A runtime error is worth 0 points, and the score file says so as a grader would.
void runtime_error(Grading& g, TestResult& r, const std::string& why) {
  r.verdict = Verdict::runtime_error;
  r.points = 0;
  r.why = why;
  bool written = false;
  {
    InFolder here(g.judge.get());
    try {
      if (here.ok()) {
        grader::Files files(*g.p.grader);
        files.append_score(0, r.test, false);
        written = true;
      }
    } catch (const grader::Stop&) {
    }
  }
  if (!g.empty_judge()) g.kit_failure("cannot empty the grading folder " + g.judge_path);
  if (!written) g.kit_failure("test " + std::to_string(r.test) + ": cannot write the score file");
}

// The grader stopped with an error. A bad token in the output is the contestant's error; a
// reference answer that the comparison cannot read (`reference_fault`), or any other stop,
// is a fault of the tests or of the kit: no verdict for the contestant stands on it.
void grader_stopped(Grading& g, TestResult& r, const std::optional<prep::Violation>& reference_fault) {
  if (r.why.empty())
    r.why = r.grader_exit < 0 ? "the grader could not be started"
                              : "the grader stopped with error " + std::to_string(r.grader_exit);
  if (reference_fault) return test_failure(g, r, prep::format(*reference_fault));
  if (r.grader_exit != kitio::err_bad_number) return test_failure(g, r, r.why);
  r.verdict = Verdict::judge_error;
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
  std::optional<prep::Violation> reference_fault;
  if (r.grader_exit != 0)
    reference_fault = check_reference_file(g.p, g.judge_path + "/" + g.p.answer, answer_of(g, r.test));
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
                                            : std::string("the program wrote no ") + g.p.output +
                                                  wrote_to_stdout(r.run);
    return;
  }
  grader_stopped(g, r, reference_fault);
}

// What a test came to, in the words of the progress line: how the run ended where that
// decided, else the verdict.
std::string outcome_of(const TestResult& r) {
  switch (r.verdict) {
    case Verdict::correct: return "correct";
    case Verdict::incorrect: return "wrong answer";
    case Verdict::runtime_error: return "runtime error (" + describe(r.run) + ")";
    case Verdict::kit_failure: return "KIT FAILURE: not graded";
    case Verdict::judge_error: return "the grader stopped";
    case Verdict::interrupted: return "interrupted";
    case Verdict::compile_error: return "compile error";
    case Verdict::time_limit:
    case Verdict::memory_limit:
    case Verdict::output_limit:
    case Verdict::missing: break;
  }
  if (r.run.ended != Ended::exited) return describe(r.run);
  return "no output file" + wrote_to_stdout(r.run);
}

void progress(const Grading& g, const TestResult& r, std::size_t done, const char* after);

void show(Grading& g, const TestResult& r) {
  g.out.text += "test " + std::to_string(r.test) + ": " + run_figures(r.run) + "\n";
  g.out.text += r.grader_line;
  if (r.verdict == Verdict::runtime_error) g.out.text += "runtime error: 0 points\n";
  if (r.verdict == Verdict::kit_failure) g.out.text += "KIT FAILURE: not graded (the kit's fault, not the contestant's)\n";
  if (!r.why.empty()) g.out.text += "  why: " + printable(r.why) + "\n";
}

// The test's progress line ("ana PROBLEM test 5 (6 of 10): correct"), after a bar of the
// contestant's tests on a terminal; `after` follows the outcome.
void progress(const Grading& g, const TestResult& r, std::size_t done, const char* after) {
  const std::size_t all = g.o.tests.size();
  std::string line = shown_name(g.c.name) + " " + g.p.name + " test " + std::to_string(r.test) + " (" +
                     std::to_string(done) + " of " + std::to_string(all) + "): " + printable(outcome_of(r)) + after;
  if (board::active()) {
    const std::size_t filled = done * 20 / all;
    line = "[" + std::string(filled, '#') + std::string(20 - filled, '.') + "] " + line;
  }
  board::say(line);
}

enum class Step { next, stop };

// A run that could not start for a reason of the host (a process or memory short for a
// moment) is tried again, this many times in all, after a pause that grows.
constexpr int run_tries = 3;

// The kit's own tests stand in for a host that refuses runs: with KIT_TEST_REFUSE_RUNS=N or
// N:K, the tries of test N (its first K only, with :K) end as the sandbox's failure before
// the sandbox is asked. Nothing else reads it.
bool refused_for_testing(int test, int attempt) {
  const char* v = std::getenv("KIT_TEST_REFUSE_RUNS");
  if (!v || !*v) return false;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  const long k = *end == ':' ? std::strtol(end + 1, nullptr, 10) : run_tries;
  return n == test && attempt <= k;
}

// The test's input staged and the program run, tried again while the sandbox fails; each
// failure's reason kept in `reasons`. False when the input cannot be staged.
bool run_tries_of(Grading& g, const Test& t, int test_fd, RunResult& run, std::vector<std::string>& reasons) {
  for (int attempt = 1;; ++attempt) {
    std::string error;
    if (!stage_input(g, t, test_fd, error)) {
      // An interrupt stops the copy at once; the round then ends as interrupted.
      if (pool::cancelled()) g.out.interrupted = true;
      else g.kit_failure(error);
      return false;
    }
    g.request.box = g.scratch.path();
    if (refused_for_testing(t.number, attempt)) {
      run = RunResult{};
      run.ended = Ended::sandbox_error;
      run.detail = "refused for testing (KIT_TEST_REFUSE_RUNS)";
    } else {
      run = sandbox::run(g.request);
    }
    if (run.ended != Ended::sandbox_error) return true;
    reasons.push_back(run.detail);
    if (attempt == run_tries || pool::cancelled()) return true;
    if (!g.scratch.clear(error)) g.kit_failure(error);
    // The pause ends at once when the kit is interrupted: the next try then ends as cancelled.
    struct pollfd cancel = {g.o.identity.cancel_fd, POLLIN, 0};
    poll(&cancel, cancel.fd >= 0 ? 1 : 0, 200 * attempt);
  }
}

// "the run could not be started (3 tries): WHY", each reason once, in the order met.
std::string not_started(const std::vector<std::string>& reasons) {
  std::vector<std::string> once;
  for (const std::string& r : reasons)
    if (std::find(once.begin(), once.end(), r) == once.end()) once.push_back(r);
  std::string why = "the run could not be started (" + std::to_string(reasons.size()) + " tries): ";
  for (std::size_t k = 0; k < once.size(); ++k) why += (k ? "; " : "") + once[k];
  return why;
}

// The test's verdict: a run the sandbox never made is the kit's failure, a run that ended
// badly a runtime error, and any other the grader's to judge.
void decide(Grading& g, TestResult& r, const std::string& output, const std::string& not_taken,
            const std::vector<std::string>& reasons) {
  if (r.run.ended == Ended::sandbox_error) {
    if (!g.empty_judge()) g.kit_failure("cannot empty the grading folder " + g.judge_path);
    return test_failure(g, r, not_started(reasons));
  }
  if (!reasons.empty())
    g.out.text += "kit: test " + std::to_string(r.test) + " ran at try " + std::to_string(reasons.size() + 1) +
                  " (" + printable(not_started(reasons)) + ")\n";
  if (std::optional<std::string> why = bad_end(r.run, g.o.accept_exit_code)) return runtime_error(g, r, *why);
  judge_output(g, r, output, not_taken);
}

// The first bytes, the size and the hash of the output taken into the grading folder, for an
// appeal; a size of -1 when none was taken.
void keep_output(Grading& g) {
  g.last = store::Run{};
  struct stat st;
  if (fstatat(g.judge.get(), g.p.output, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  Fd fd(openat(g.judge.get(), g.p.output, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return;
  std::string head(store::output_kept_bytes, '\0');
  const ssize_t n = pread(fd.get(), &head[0], head.size(), 0);
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  g.last.output = head;
  g.last.output_size = st.st_size;
  g.last.output_sha256 = store::sha256_file(g.judge_path + "/" + g.p.output);
}

// One test: staged, run, graded and shown; stop when the grading cannot go on.
Step one_test(Grading& g, const Test& t) {
  TestResult r;
  r.test = t.number;
  Fd test_fd(stage::open_dir(t.dir));
  if (!test_fd) {
    g.kit_failure("cannot open the test folder " + t.dir + ": " + std::strerror(errno));
    return Step::stop;
  }
  std::vector<std::string> reasons;
  if (!run_tries_of(g, t, test_fd.get(), r.run, reasons)) return Step::stop;
  if (r.run.ended == Ended::cancelled) {
    g.out.interrupted = true;
    return Step::stop;
  }

  std::string output, not_taken, error;
  take_output(g, r.run, output, not_taken);
  keep_output(g);
  bool answer_ok = stage_answer(g, test_fd.get());
  test_fd.reset();
  if (!g.scratch.clear(error)) g.kit_failure(error);
  if (!answer_ok) {
    g.kit_failure("cannot copy the reference answer of test " + std::to_string(t.number));
    return Step::stop;
  }

  decide(g, r, output, not_taken, reasons);
  g.out.total += r.points;
  show(g, r);
  g.out.tests.push_back(r);
  return Step::next;
}

// The size of the score file in the grading folder: 0 while there is none.
long long score_size(const Grading& g) {
  struct stat st;
  return fstatat(g.judge.get(), grader::score_file, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_size : 0;
}

// What the score file holds from `from` on: the line the test's grading added.
std::string score_since(const Grading& g, long long from) {
  Fd fd(openat(g.judge.get(), grader::score_file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  std::string bytes;
  char buf[512];
  for (ssize_t n; fd && (n = pread(fd.get(), buf, sizeof buf, from)) > 0; from += n) bytes.append(buf, static_cast<std::size_t>(n));
  return bytes;
}

// A test graded before, taken as it was: its line in the score file, its text and points.
void take_kept(Grading& g, const store::Run& k, std::size_t done) {
  TestResult r = kept_result(k);
  Fd fd(openat(g.judge.get(), grader::score_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!k.score.empty() && (!fd || write(fd.get(), k.score.data(), k.score.size()) != static_cast<ssize_t>(k.score.size())))
    g.kit_failure("test " + std::to_string(r.test) + ": cannot write the score file");
  g.out.text += k.text;
  g.out.total += r.points;
  g.out.tests.push_back(r);
  // How the kept run ended, as the progress line tells it.
  r.run.ended = k.record.status;
  r.run.code = k.record.exit_code.value_or(0);
  r.run.signal = k.record.signal.value_or(0);
  progress(g, r, done, ", graded before, taken from the store");
}

// One test run and graded, and handed to the store at once with its text, its score line
// and its output.
Step graded_test(Grading& g, const Test& t, std::size_t done) {
  const std::size_t text_at = g.out.text.size(), tests_at = g.out.tests.size();
  const long long score_at = score_size(g);
  g.last = store::Run{};
  const Step step = one_test(g, t);
  if (g.out.tests.size() == tests_at) return step;
  store::Run run = std::move(g.last);
  if (g.o.on_test) run.score = score_since(g, score_at);
  const std::string failure = keep_test(g.o, g.out, t.number, text_at, std::move(run));
  if (!failure.empty()) g.kit_failure(failure);
  // The progress line once the test is kept: a line seen is a test a kill cannot lose.
  progress(g, g.out.tests.back(), done, "");
  return step;
}

// The kit's own report over the score file, the name whole.
void report(Grading& g) {
  std::string error;
  if (!score_report_at(g.judge.get(), grader::score_file, g.c.name, g.out.report, error)) {
    g.out.failed = true;
    g.out.failures.push_back("the score report failed: " + error);
  }
  g.judge.reset();
  g.out.text += g.out.report;
  // The report counts a test the kit failed on as 0, or leaves it out: say that this is no
  // score of the contestant's.
  std::string not_graded;
  for (const TestResult& t : g.out.tests)
    if (t.verdict == Verdict::kit_failure) not_graded += (not_graded.empty() ? "" : ", ") + std::to_string(t.test);
  if (!not_graded.empty())
    g.out.text += "kit: not graded, by the kit's failure: test " + not_graded + "; the report's total is incomplete\n";
}

}  // namespace

namespace {

// The test folder `e` of the open folder `root` (named `dir`), as a test: its number, or -1
// when the entry is no test folder (not numbered, not a folder); `error` when it is a broken one.
int test_number(int root, const std::string& dir, const std::string& e, std::string& error, bool* invalid) {
  if (e.empty() || !std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  const std::string path = dir + "/" + e;
  struct stat st;
  if (fstatat(root, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    error = "the test folder " + path + " is a link; a test folder is the problem's own, not a link to one";
    if (invalid) *invalid = true;
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) return -1;
  // The graders read a test's number as one digit and the score file keeps it so: a test
  // 10 would be graded as test 1.
  const std::size_t digits = e.size() - std::min(e.find_first_not_of('0'), e.size() - 1);
  if (digits > 1) {
    error = "the test folder " + path + " is numbered past 9: tests are numbered 0 to 9 (one digit, as the graders read it)";
    if (invalid) *invalid = true;
    return -1;
  }
  return e.back() - '0';
}

// Why the test folder `e` of `root` cannot be graded; empty when it can.
std::string test_fault(int root, const std::string& path, const std::string& e, const Problem& p, bool* invalid) {
  std::string why;
  Fd fd(problem_file::open_dir_at(root, e, why));
  if (!fd) return "the test folder " + path + " " + why;
  if (stage::find_name_at(fd.get(), p.answer).empty()) return "test folder " + path + " has no reference answer " + p.answer;
  why = test_folder_fault(p, fd.get(), path);
  if (!why.empty() && invalid) *invalid = true;
  return why;
}

}  // namespace

std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error, bool* invalid) {
  std::vector<Test> tests;
  std::string why;
  Fd root(problem_file::open_dir(dir, why));
  if (!root) {
    error = "no test folder " + dir + (why == std::strerror(ENOENT) ? "" : ": " + why);
    return {};
  }
  std::vector<std::string> names = stage::entries_at(root.get());
  std::sort(names.begin(), names.end());
  for (const std::string& e : names) {
    const int n = test_number(root.get(), dir, e, error, invalid);
    if (!error.empty()) return {};
    if (n < 0) continue;
    for (const Test& t : tests)
      if (t.number == n) {
        error = "two folders for test " + std::to_string(n) + " in " + dir;
        return {};
      }
    error = test_fault(root.get(), dir + "/" + e, e, p, invalid);
    if (!error.empty()) return {};
    tests.push_back({n, dir + "/" + e});
  }
  std::sort(tests.begin(), tests.end(), [](const Test& a, const Test& b) { return a.number < b.number; });
  if (tests.empty()) error = "no test folders (0 to 9) in " + dir;
  return tests;
}

Outcome grade(const Contestant& c, const Options& o) {
  if (o.package) return grade_package(c, o);
  Grading g(c, o);
  if (!open_judge(g)) return g.out;
  std::size_t done = 0;
  for (const Test& t : o.tests) {
    if (pool::cancelled()) {
      g.out.interrupted = true;
      break;
    }
    auto kept = o.kept.find(t.number);
    if (kept != o.kept.end()) take_kept(g, kept->second, ++done);
    else if (graded_test(g, t, ++done) == Step::stop) break;
  }
  if (!g.out.interrupted) report(g);
  return g.out;
}

std::string run_figures(const RunResult& run) {
  return printable(describe(run)) + " (CPU " + fixed(run.cpu_s, 2) + " s, wall " + fixed(run.wall_s, 2) + " s, " +
         fixed(static_cast<double>(run.peak_kib) / 1024, 1) + " MiB)";
}

TestResult kept_result(const store::Run& k) {
  TestResult r;
  r.test = k.record.test;
  r.verdict = k.record.verdict;
  r.points = k.record.points;
  r.why = k.record.why;
  r.kept = k.record;
  return r;
}

std::string keep_test(const Options& o, const Outcome& out, int number, std::size_t text_at, store::Run run) {
  if (!o.on_test) return "";
  run.record = record_of(out.tests.back());
  run.text = out.text.substr(text_at);
  std::string why;
  return o.on_test(run, why) ? "" : "test " + std::to_string(number) + ": cannot keep it in the store: " + why;
}

TestRecord record_of(const TestResult& t) {
  if (t.kept) return *t.kept;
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
  return x;
}

ProblemResult record(const Outcome& o, const Problem& p) {
  ProblemResult r;
  r.problem = p.name;
  for (const TestResult& t : o.tests) r.tests.push_back(record_of(t));
  r.report = o.report;
  r.total = o.total;
  r.failed = o.failed;
  r.failures = o.failures;
  return r;
}

}  // namespace kit

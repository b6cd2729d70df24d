#include "judge/grade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compare.h"
#include "judge/compile.h"
#include "kitio.h"
#include "judge/pool.h"
#include "record/results.h"
#include "sandbox/sandbox.h"
#include "base/stage.h"

namespace kit {

namespace {

const Problem problems[] = {
    {"prodpow", "prodpow.in", "PRODPOW.OUT", "PRODPOW.OK", "prodpow-grader", grader::compare_prodpow},
    {"meetgrid", "meet.in", "MEET.OUT", "MEET.OK", "meetgrid-grader", grader::compare_meetgrid},
    {"agrum", "AGRUM.IN", "AGRUM.OUT", "AGRUM.OK", "agrum-grader", grader::compare_agrum},
    {"titra", nullptr, "TITRA.OUT", "TITRA.OK", "titra-grader", grader::compare_titra},
};

using kitio::entries;
using kitio::same_name;

}  // namespace

std::string run_tool(const std::vector<std::string>& argv, const std::string& dir, int* code) {
  int fd[2];
  if (pipe2(fd, O_CLOEXEC) != 0) { *code = -1; return ""; }
  pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    *code = -1;
    return "";
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(fd[1], 1);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  *code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

namespace {

// Where an incorrect answer first differs, by the graders' own reading and comparison.
std::string explain(const Problem& p, const std::string& judge) {
  std::string ref_name = kitio::find_name_in(judge, p.answer), out_name = kitio::find_name_in(judge, p.output);
  int rf = ref_name.empty() ? -1 : open((judge + "/" + ref_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int of = out_name.empty() ? -1 : open((judge + "/" + out_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string why;
  if (rf >= 0 && of >= 0) {
    kitio::Bytes rb(rf), ob(of);
    kitio::Scanner ref(rb), out(ob);
    try {
      if (p.compare(ref, out, &why)) why.clear();
    } catch (const grader::Stop&) {
      // A comparison that knows what stopped it (a reference without its number) said so.
      int32_t v = 0;
      bool ref_bad = !ref.token().empty() && !kitio::parse_number(ref.token(), v);
      const kitio::Scanner& bad = ref_bad ? ref : out;
      if (why.empty())
        why = std::string("not a number in the ") + (ref_bad ? "reference" : "output") + ": \"" + bad.token() +
              "\" at line " + std::to_string(bad.token_line()) + ", byte " + std::to_string(bad.token_offset());
    }
  }
  if (rf >= 0) close(rf);
  if (of >= 0) close(of);
  return why;
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

bool remove_tree(const std::string& path) { return stage::remove_tree(path); }

const Problem* find_problem(const std::string& name) {
  for (const Problem& p : problems)
    if (name == p.name) return &p;
  return nullptr;
}

std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error) {
  std::vector<Test> tests;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "no test folder " + dir;
    return {};
  }
  for (const std::string& e : entries(dir)) {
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

namespace {

// Removes every case-variant of `name` in the open folder.
bool remove_variants(int dirfd, const std::string& name) {
  bool ok = true;
  for (const std::string& e : stage::entries_at(dirfd))
    if (same_name(e, name)) ok = stage::remove_at(dirfd, e) && ok;
  return ok;
}

long long file_size_at(int dirfd, const std::string& name) {
  struct stat st;
  return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Outcome grade(const Contestant& c, const Options& o) {
  const Problem& p = *o.problem;
  Outcome out;
  out.name = c.name;
  const std::string judge = o.work + "/judge";
  stage::Scratch scratch(o.work + "/run");
  auto kit_failure = [&out](const std::string& why) {
    out.failed = true;
    out.text += "kit: " + why + "\n";
    std::fprintf(stderr, "kit: %s\n", printable(why).c_str());
  };
  if (mkdir(judge.c_str(), 0700) != 0 && errno != EEXIST) kit_failure("cannot make " + judge + ": " + std::strerror(errno));
  const int judge_fd = stage::open_dir(judge);
  if (judge_fd < 0) {
    kit_failure("cannot open " + judge + ": " + std::strerror(errno));
    return out;
  }
  // In the sandbox the program is seen in a folder of its own, read-only.
  sandbox::Request request;
  request.limits = o.limits;
  request.isolate = o.identity.isolate;
  request.uid = o.identity.drop ? o.identity.uid : geteuid();
  request.gid = o.identity.drop ? o.identity.gid : getegid();
  request.cancel_fd = o.identity.cancel_fd;
  request.output = p.output;
  request.argv = c.command;
  if (request.isolate && !c.command.empty()) {
    request.binds.push_back({folder_of(c.command[0]), program_view, false});
    request.argv[0] = program_view + ("/" + base_of(c.command[0]));
  }
  std::size_t done = 0;
  for (const Test& t : o.tests) {
    if (pool::cancelled()) {
      out.interrupted = true;
      break;
    }
    TestResult r;
    r.test = t.number;

    // A fresh scratch folder holding the test's input only, never the reference answer; it is
    // the kit's until it is full, then handed to the contestant's user.
    const int test_fd = stage::open_dir(t.dir);
    if (test_fd < 0) {
      kit_failure("cannot open the test folder " + t.dir + ": " + std::strerror(errno));
      break;
    }
    std::vector<std::string> inputs;
    long long input_bytes = 0;
    for (const std::string& e : stage::entries_at(test_fd)) {
      bool wanted = p.input ? same_name(e, p.input) : !same_name(e, p.answer);
      struct stat st;
      // Only regular files are inputs: a link or a folder in a test folder is not.
      if (!wanted || fstatat(test_fd, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      inputs.push_back(e);
      input_bytes += file_size_at(test_fd, e);
    }
    std::string error;
    const long box_mib = static_cast<long>(input_bytes >> 20) + 2 * o.limits.output_mib + 16;
    bool staged = scratch.fresh(box_mib, error);
    for (std::size_t k = 0; staged && k < inputs.size(); ++k) {
      if (!stage::copy_file_at(test_fd, inputs[k], scratch.fd(), inputs[k], 0644, o.identity.drop, o.identity.uid,
                               o.identity.gid))
        error = "cannot copy " + t.dir + "/" + inputs[k] + " into the scratch folder", staged = false;
    }
    if (staged && o.identity.drop && fchown(scratch.fd(), o.identity.uid, o.identity.gid) != 0)
      error = "cannot hand the scratch folder over: " + std::string(std::strerror(errno)), staged = false;
    // The answer goes in the grading folder only after the run, and only while it is graded.
    if (staged && !(remove_variants(judge_fd, p.answer) && remove_variants(judge_fd, p.output)))
      error = "cannot empty the grading folder " + judge, staged = false;
    if (!staged) {
      close(test_fd);
      kit_failure(error);
      break;
    }

    request.box = scratch.path();
    r.run = sandbox::run(request);
    if (r.run.ended == Ended::cancelled) {
      close(test_fd);
      out.interrupted = true;
      break;
    }
    if (r.run.ended == Ended::sandbox_error) kit_failure("test " + std::to_string(t.number) + ": " + describe(r.run));

    // The output is taken only as a regular file of one link, read without blocking, and no
    // more of it than the output limit allows.
    const std::string output = stage::find_name_at(scratch.fd(), p.output);
    std::string not_taken;
    if (r.run.ended == Ended::exited && !output.empty()) {
      int fd = stage::open_output(scratch.fd(), output, not_taken);
      if (fd >= 0) {
        if (!stage::copy_fd_at(fd, judge_fd, p.output, 0600, false, 0, 0,
                               o.limits.output_bytes()))
          not_taken = "cannot be read";
        close(fd);
      }
    }
    const std::string answer = stage::find_name_at(test_fd, p.answer);
    bool answer_ok = stage::copy_file_at(test_fd, answer, judge_fd, p.answer, 0600);
    close(test_fd);
    if (!scratch.clear(error)) kit_failure(error);
    if (!answer_ok) {
      kit_failure("cannot copy the reference answer of test " + std::to_string(t.number));
      break;
    }

    r.grader_line = run_tool({o.kit_bin + "/" + p.grader, std::to_string(t.number)}, judge, &r.grader_exit);
    std::string why_incorrect = r.grader_exit == 0 || r.grader_exit == kitio::err_bad_number ? explain(p, judge) : "";
    // The answer stays in the grading folder only while it is graded, never while a later
    // test runs.
    if (!(remove_variants(judge_fd, p.answer) && remove_variants(judge_fd, p.output)))
      kit_failure("cannot empty the grading folder " + judge);
    if (r.grader_exit == 0) {
      bool missing = r.grader_line.find("ABSENT!") != std::string::npos;
      bool correct = !missing && r.grader_line.find(" CORECT!!!") != std::string::npos;
      r.verdict = missing ? "missing" : correct ? "correct" : "incorrect";
      std::size_t dash = r.grader_line.rfind(" - ");
      r.points = dash == std::string::npos ? 0 : std::atoi(r.grader_line.c_str() + dash + 3);
      if (r.verdict == "incorrect") r.why = why_incorrect;
      if (r.verdict == "missing") {
        r.why = r.run.ended != Ended::exited ? "the run did not end normally: " + describe(r.run)
                : !not_taken.empty()          ? "the output " + output + " " + not_taken + ": not taken"
                                              : std::string("the program wrote no ") + p.output;
      }
    } else {
      r.verdict = "error";
      // A bad token in the output is the contestant's; anything else, a bad token in the
      // reference answer among them, is a fault of the tests or of the kit, not a verdict.
      if (r.grader_exit == kitio::err_bad_number) r.why = why_incorrect;
      if (r.grader_exit != kitio::err_bad_number || r.why.rfind("not a number in the reference", 0) == 0)
        out.failed = true;
      if (r.why.empty())
        r.why = r.grader_exit < 0 ? "the grader could not be started"
                                  : "the grader stopped with error " + std::to_string(r.grader_exit);
    }
    out.total += r.points;

    out.text += "test " + std::to_string(t.number) + ": " + printable(describe(r.run)) + " (CPU " +
                fixed(r.run.cpu_s, 2) + " s, wall " + fixed(r.run.wall_s, 2) + " s, " +
                fixed(static_cast<double>(r.run.peak_kib) / 1024, 1) + " MiB)\n";
    out.text += r.grader_line;
    if (!r.why.empty()) out.text += "  why: " + printable(r.why) + "\n";

    ++done;
    std::string line = printable(c.name) + ": test " + std::to_string(t.number) + " (" + std::to_string(done) +
                       " of " + std::to_string(o.tests.size()) + ") " + r.verdict;
    if (o.progress_bar) {
      std::size_t filled = done * 20 / o.tests.size();
      std::fprintf(stderr, "\r[%s%s] %-60s", std::string(filled, '#').c_str(), std::string(20 - filled, '.').c_str(),
                   line.c_str());
      if (done == o.tests.size()) std::fprintf(stderr, "\n");
    } else {
      std::fprintf(stderr, "kit: %s\n", line.c_str());
    }
    out.tests.push_back(r);
  }
  if (out.interrupted) {
    close(judge_fd);
    return out;
  }

  // The score file becomes meet.pct, and the kit's own report prints it.
  std::string scores = stage::find_name_at(judge_fd, "PUNCTAJ.TXT");
  if (!scores.empty()) {
    stage::remove_at(judge_fd, "meet.pct");
    stage::copy_file_at(judge_fd, scores, judge_fd, "meet.pct", 0600);
  }
  close(judge_fd);
  int code = 0;
  out.report = run_tool({o.kit_bin + "/score-report", c.name}, judge, &code);
  if (code != 0) out.failed = true;
  out.text += out.report;
  return out;
}

ProblemResult record(const Outcome& o, const Problem& p) {
  ProblemResult r;
  r.problem = p.name;
  for (const TestResult& t : o.tests) {
    TestRecord x;
    x.test = t.test;
    x.status = status_word(t.run.ended);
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

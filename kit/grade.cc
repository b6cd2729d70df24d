/*
 * Takes one contestant through a problem's tests and turns each run into a verdict, points and
 * report text. For each test, grade fills a new scratch folder, runs the program there, brings its
 * output beside the reference answer in a separate grading folder, and reads the verdict from the
 * line that the grader program prints. explain repeats the comparison inside this process, only to
 * say where an answer went wrong. The grading folder outlives the single test, because the score
 * report runs in it at the end, so the answer and output must be cleared from it between tests.
 */
#include "grade.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compare.h"
#include "kitio.h"

namespace kit {

namespace {

// The columns are the problem's name, its input, output and answer files, the grader program
// beside kit, and the comparison explain uses. A null input, as for titra, makes grade hand the
// contestant everything in the test folder except the answer.
const Problem problems[] = {
    {"prodpow", "prodpow.in", "PRODPOW.OUT", "PRODPOW.OK", "prodpow-grader", grader::compare_prodpow},
    {"meetgrid", "meet.in", "MEET.OUT", "MEET.OK", "meetgrid-grader", grader::compare_meetgrid},
    {"agrum", "AGRUM.IN", "AGRUM.OUT", "AGRUM.OK", "agrum-grader", grader::compare_agrum},
    {"titra", nullptr, "TITRA.OUT", "TITRA.OK", "titra-grader", grader::compare_titra},
};

using kitio::entries;
using kitio::same_name;

}  // namespace

bool copy_file(const std::string& from, const std::string& to, mode_t mode) {
  // With O_NOFOLLOW a symbolic link fails to open, so an output name that links elsewhere is never
  // copied as if it were the contestant's answer.
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  // The check is made on the open descriptor, so it speaks of the very file that is read below,
  // even if the name changes meanwhile.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  bool ok = out >= 0;
  char buf[65536];
  for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) != 0;) {
    if (n < 0) { ok = false; break; }
    // A short write counts as a failure; the rest is not tried again.
    ok = write(out, buf, static_cast<std::size_t>(n)) == n;
  }
  close(in);
  // Some write errors appear only at close, so its result counts too. The target is closed even
  // when the loop failed, and a partly written file stays behind.
  if (out >= 0 && close(out) != 0) ok = false;
  return ok;
}

namespace {

// Removes every case-variant of `name` in `dir`.
void remove_variants(const std::string& dir, const std::string& name) {
  for (const std::string& e : entries(dir))
    if (same_name(e, name)) {
      std::string path = dir + "/" + e;
      struct stat st;
      // lstat looks at the entry itself, so a link to a folder is unlinked and the folder it
      // points to is left alone.
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_tree(path);
      else unlink(path.c_str());
    }
}

}  // namespace

// Gives back the tool's standard output; standard error stays the kit's own. The code is the exit
// status, or 128 plus the signal number, so signal 11 gives 139. Without a pipe it is -1; the
// child exits with 126 if it cannot enter the folder and 127 if it cannot start the tool. argv[0]
// must be a path, since execv does not search PATH.
std::string run_tool(const std::vector<std::string>& argv, const std::string& dir, int* code) {
  int fd[2];
  if (pipe2(fd, O_CLOEXEC) != 0) { *code = -1; return ""; }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // The copy made by dup2 does not carry O_CLOEXEC, so the tool keeps descriptor 1 while both
    // original pipe ends close at execv.
    dup2(fd[1], 1);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  // While the parent held its own write end, the read loop below would never see the end of the
  // output.
  close(fd[1]);
  std::string out;
  char buf[4096];
  // The pipe is drained before waitpid: a tool that filled it would otherwise block on writing
  // while the kit waited for it to end.
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  *code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

namespace {

// Where an incorrect answer first differs, by the graders' own reading and comparison.
std::string explain(const Problem& p, const std::string& judge) {
  std::string ref_name = kitio::find_name_in(judge, p.answer), out_name = kitio::find_name_in(judge, p.output);
  int rf = open((judge + "/" + ref_name).c_str(), O_RDONLY | O_CLOEXEC);
  int of = open((judge + "/" + out_name).c_str(), O_RDONLY | O_CLOEXEC);
  std::string why;
  if (rf >= 0 && of >= 0) {
    kitio::Bytes rb(rf), ob(of);
    kitio::Scanner ref(rb), out(ob);
    try {
      if (p.compare(ref, out, &why)) why.clear();
    } catch (const grader::Stop&) {
      // A comparison that knows what stopped it (a reference without its number) said so.
      int32_t v = 0;
      // The comparison stopped on a token, and this finds whose. A reference token that does not
      // parse takes the blame; otherwise the output does. With 12 in the reference and abc in the
      // output, the message names the output.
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

std::string json_string(const std::string& s) {
  std::string j = "\"";
  char hex[8];
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { j += '\\'; j += static_cast<char>(c); }
    else if (c < 0x20 || c == 0x7f) { std::snprintf(hex, sizeof hex, "\\u%04x", c); j += hex; }
    else j += static_cast<char>(c);
  }
  return j + "\"";
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

void remove_tree(const std::string& path) {
  // FTW_DEPTH visits a folder after its contents, as remove needs it empty, and FTW_PHYS keeps the
  // walk from following links. A path that does not exist is no trouble: grade relies on this
  // before the first test.
  nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

const Problem* find_problem(const std::string& name) {
  for (const Problem& p : problems)
    if (name == p.name) return &p;
  return nullptr;
}

// On each failure the list is empty and error is set, so the caller need only look at error. Other
// entries in the folder are passed over without a message.
std::vector<Test> find_tests(const std::string& dir, const Problem& p, std::string& error) {
  std::vector<Test> tests;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "no test folder " + dir;
    return {};
  }
  for (const std::string& e : entries(dir)) {
    // The limit of three digits also keeps stoi in range. Leading zeros are taken, so 007 is test
    // 7, while 012 is 12 and is skipped below.
    if (e.empty() || e.size() > 3 || !std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int n = std::stoi(e);
    std::string path = dir + "/" + e;
    if (n > 9 || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Folders 1 and 01 both mean test 1; neither is preferred, and the whole set is refused.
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
  // Name order is not number order once zeros lead: 02 comes before 1 as text.
  std::sort(tests.begin(), tests.end(), [](const Test& a, const Test& b) { return a.number < b.number; });
  if (tests.empty()) error = "no test folders (0 to 9) in " + dir;
  return tests;
}

// The work folder must exist and belong to this contestant alone, because the judge and run
// folders inside it have fixed names.
Outcome grade(const Contestant& c, const Options& o) {
  const Problem& p = *o.problem;
  Outcome out;
  out.name = c.name;
  const std::string judge = o.work + "/judge", scratch = o.work + "/run";
  mkdir(judge.c_str(), 0700);
  std::size_t done = 0;
  for (const Test& t : o.tests) {
    TestResult r;
    r.test = t.number;

    // A fresh scratch folder holding the test's input only: never the reference answer.
    remove_tree(scratch);
    mkdir(scratch.c_str(), 0700);
    // The folder has mode 0700, so a contestant running as another user could not enter it unless
    // it owned it.
    if (o.identity.drop && chown(scratch.c_str(), o.identity.uid, o.identity.gid) != 0) {
      out.failed = true;
    }
    for (const std::string& e : entries(t.dir)) {
      bool wanted = p.input ? same_name(e, p.input) : !same_name(e, p.answer);
      if (!wanted) continue;
      std::string to = scratch + "/" + e;
      if (copy_file(t.dir + "/" + e, to, 0644) && o.identity.drop) {
        if (chown(to.c_str(), o.identity.uid, o.identity.gid) != 0) out.failed = true;
      }
    }

    r.run = run_limited(c.command, scratch, o.limits, o.identity, p.output);
    const std::string output = kitio::find_name_in(scratch, p.output);

    // The grading folder: the previous test's files go first, in every letter case.
    remove_variants(judge, p.answer);
    remove_variants(judge, p.output);
    copy_file(t.dir + "/" + kitio::find_name_in(t.dir, p.answer), judge + "/" + p.answer, 0600);
    // A run that did not end normally has no output: the grader says it is missing.
    if (r.run.ended == Ended::exited && !output.empty()) copy_file(scratch + "/" + output, judge + "/" + p.output, 0600);

    r.grader_line = run_tool({o.kit_bin + "/" + p.grader, std::to_string(t.number)}, judge, &r.grader_exit);
    // This must come before the removal below, since explain opens the files in the grading
    // folder.
    std::string why_incorrect = r.grader_exit == 0 || r.grader_exit == kitio::err_bad_number ? explain(p, judge) : "";
    // The answer stays in the grading folder only while it is graded, never while a later
    // test runs.
    remove_variants(judge, p.answer);
    remove_variants(judge, p.output);
    if (r.grader_exit == 0) {
      bool missing = r.grader_line.find("ABSENT!") != std::string::npos;
      // The space before the word matters: a longer word that merely ends in CORECT!!! is not
      // taken for a correct answer.
      bool correct = !missing && r.grader_line.find(" CORECT!!!") != std::string::npos;
      r.verdict = missing ? "missing" : correct ? "correct" : "incorrect";
      std::size_t dash = r.grader_line.rfind(" - ");
      // The points follow the last dash: for a line ending in " - 10", dash + 3 lands on the 1 and
      // atoi gives 10. A line without a dash earns 0.
      r.points = dash == std::string::npos ? 0 : std::atoi(r.grader_line.c_str() + dash + 3);
      if (r.verdict == "incorrect") r.why = why_incorrect;
      if (r.verdict == "missing") {
        r.why = r.run.ended != Ended::exited ? "the run did not end normally: " + describe(r.run)
                                             : std::string("the program wrote no ") + p.output;
      }
    } else {
      r.verdict = "error";
      // A bad token in the output is the contestant's; anything else is the kit's own failure.
      if (r.grader_exit == kitio::err_bad_number) r.why = why_incorrect;
      else out.failed = true;
      if (r.why.empty()) r.why = "the grader stopped with error " + std::to_string(r.grader_exit);
    }
    out.total += r.points;

    out.text += "test " + std::to_string(t.number) + ": " + describe(r.run) + " (CPU " + fixed(r.run.cpu_s, 2) +
                " s, wall " + fixed(r.run.wall_s, 2) + " s, " + fixed(static_cast<double>(r.run.peak_kib) / 1024, 1) +
                " MiB)\n";
    out.text += r.grader_line;
    if (!r.why.empty()) out.text += "  why: " + r.why + "\n";

    ++done;
    std::string line = c.name + ": test " + std::to_string(t.number) + " (" + std::to_string(done) + " of " +
                       std::to_string(o.tests.size()) + ") " + r.verdict;
    if (o.progress_bar) {
      // The bar has 20 cells: 3 of 10 tests fill 6, and the last test fills them all. The list
      // cannot be empty inside this loop, so the division holds.
      std::size_t filled = done * 20 / o.tests.size();
      std::fprintf(stderr, "\r[%s%s] %-60s", std::string(filled, '#').c_str(), std::string(20 - filled, '.').c_str(),
                   line.c_str());
      if (done == o.tests.size()) std::fprintf(stderr, "\n");
    } else {
      std::fprintf(stderr, "kit: %s\n", line.c_str());
    }
    out.tests.push_back(r);
  }

  // The score file becomes meet.pct, and the kit's own report prints it.
  std::string scores = kitio::find_name_in(judge, "PUNCTAJ.TXT");
  if (!scores.empty()) copy_file(judge + "/" + scores, judge + "/meet.pct", 0600);
  int code = 0;
  out.report = run_tool({o.kit_bin + "/score-report", c.name}, judge, &code);
  if (code != 0) out.failed = true;
  out.text += out.report;
  return out;
}

// The object ends without a newline, so that the command can join several with commas. Values that
// do not apply are null: the exit code unless the run exited, the signal when it is 0, and the
// reason when it is empty.
std::string to_json(const Outcome& o, const Problem& p) {
  std::string j = "{\"contestant\": " + json_string(o.name) + ", \"problem\": " + json_string(p.name) +
                  ", \"tests\": [";
  for (std::size_t i = 0; i < o.tests.size(); ++i) {
    const TestResult& t = o.tests[i];
    j += i ? ",\n  " : "\n  ";
    j += "{\"test\": " + std::to_string(t.test) + ", \"status\": " + json_string(status_word(t.run.ended));
    j += ", \"exit_code\": " + (t.run.ended == Ended::exited ? std::to_string(t.run.code) : std::string("null"));
    j += ", \"signal\": " + (t.run.signal ? std::to_string(t.run.signal) : std::string("null"));
    j += ", \"cpu_s\": " + fixed(t.run.cpu_s, 3) + ", \"wall_s\": " + fixed(t.run.wall_s, 3);
    j += ", \"peak_kib\": " + std::to_string(t.run.peak_kib);
    j += ", \"verdict\": " + json_string(t.verdict) + ", \"points\": " + std::to_string(t.points);
    j += ", \"why\": " + (t.why.empty() ? std::string("null") : json_string(t.why)) + "}";
  }
  j += "],\n \"total\": " + std::to_string(o.total) + "}";
  return j;
}

}  // namespace kit

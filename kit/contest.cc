/*
 * Sets up a round from folders, runs it and lays out its scoreboard. find_problems comes first,
 * because find_contestants gives each contestant one source slot for each problem in the Contest,
 * at the same index. run_contest then shares the contestants among threads; each thread takes a
 * contestant through all the problems, where grade_one compiles, grades and reports. Results and
 * printed text go into slots numbered like the contestants, so their order does not depend on
 * which thread ends first. scoreboard_text works from the finished Results alone.
 */
#include "contest.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "cli.h"
#include "kitio.h"

namespace kit {

namespace {

// The problems of a round are taken in this order, whatever the order of the folders on disk, and
// the scoreboard's columns follow it. find_problems uses what find_problem returns for each name
// without a test, so every name here must be one it knows.
const char* const problem_order[] = {"prodpow", "meetgrid", "agrum", "titra"};

// stat follows links, so a link to a folder counts as a folder here, unlike in is_file.
bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A regular file itself, not a link to one: a source is read by the kit, which may read
// anything, and then shown to a compiler.
bool is_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name up to its last dot: "agrum.cpp" gives "agrum" and "agrum.old.cpp" gives "agrum.old". A
// name without a dot, or with its only dot in front, stays whole.
std::string stem(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// score-report over `scores` in `dir`, as the kit's report prints it.
std::string report(const std::string& kit_bin, const std::string& dir, const std::string& name,
                   const std::string& scores, int* code) {
  // The stream is a temporary that is closed at the end of this statement, so the scores are in
  // the file before score-report starts. Binary mode keeps the CR LF ends of the scores as they
  // are.
  std::ofstream(dir + "/meet.pct", std::ios::binary | std::ios::trunc) << scores;
  return run_tool({kit_bin + "/score-report", name}, dir, code);
}

// The exit code is copied only for a program that exited, and the signal only when there was one.
// Otherwise the record keeps its defaults, so a killed run does not show a code it never gave.
TestRecord record_of(const TestResult& t) {
  TestRecord r;
  r.test = t.test;
  r.status = status_word(t.run.ended);
  if (t.run.ended == Ended::exited) r.exit_code = t.run.code;
  if (t.run.signal) r.signal = t.run.signal;
  r.ended = describe(t.run);
  r.cpu_s = t.run.cpu_s;
  r.wall_s = t.run.wall_s;
  r.peak_kib = t.run.peak_kib;
  r.verdict = t.verdict;
  r.points = t.points;
  r.why = t.why;
  return r;
}

LimitsRecord limits_record(const Limits& l) {
  LimitsRecord r;
  r.cpu_s = l.cpu_s;
  // A wall limit of 0 or less means that none was set. The record then holds the figure derived
  // from the CPU limit: 2 s of CPU give 5 s of wall time.
  r.wall_s = l.wall_s > 0 ? l.wall_s : 2 * l.cpu_s + 1;
  r.memory_mib = l.memory_mib;
  r.output_mib = l.output_mib;
  r.processes = l.processes;
  return r;
}

// What one grade_one call hands back: the result for the records, the text for the printout, and
// whether a run had its own network.
struct Graded {
  ProblemResult result;
  std::string text;
  bool network_isolated = false;
};

// One contestant on one problem: the source compiled, the tests run and graded, the report.
Graded grade_one(const Contest& c, std::size_t who, std::size_t which, const std::string& work) {
  const ContestProblem& cp = c.problems[which];
  // The same index picks the problem and the source, so sources[who] must have been built from
  // this very list of problems.
  const Source& src = c.sources[who][which];
  const std::string& name = c.contestants[who];
  Graded g;
  ProblemResult& p = g.result;
  p.problem = cp.problem->name;
  // Mode 0711 lets another user pass through the folder to a path it knows, but not list what is
  // in it. The runs may be under a different uid than the kit.
  mkdir(work.c_str(), 0711);
  // When there is no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is
  // taken. That also covers the empty path of a missing source.
  std::string base = src.path.substr(src.path.rfind('/') + 1);
  // A file name is shown as printable text: only its stem is known to be the problem's name.
  g.text = "== " + name + ": " + p.problem + (src.path.empty() ? "" : " (" + printable(base) + ")") + "\n";

  // No program to run: every test is worth 0, and the report says so.
  auto zero = [&](const std::string& why) {
    // Writes one line of 0 points for each test, such as "0 3" for test 3, and passes them to the
    // same score-report tool. A contestant without a program thus gets a report too. If that tool
    // fails, the result is marked as failed.
    g.text += why;
    std::string scores;
    for (const Test& t : cp.tests) scores += "0 " + std::to_string(t.number) + "\r\n";
    int code = 0;
    p.report = report(c.kit_bin, work, name, scores, &code);
    if (code != 0) p.failed = true;
    g.text += p.report;
  };

  // Three cases end early through zero: no source, no known language, and a failed compile. Only
  // this one clears submitted.
  if (src.path.empty()) {
    p.submitted = false;
    zero("no source: 0 points\n");
    return g;
  }
  // A file whose stem is a problem's name but whose language is not known has still been handed
  // in. It is recorded as a compile that failed, with the reason as its output.
  if (!src.language) {
    p.compile.attempted = true;
    p.compile.ok = false;
    p.compile.output = "not a language the kit compiles: " + printable(base) + "\n";
    zero("compile error:\n" + p.compile.output);
    return g;
  }
  // The progress lines of the tests name the contestant only; this one says which problem.
  std::fprintf(stderr, "kit: %s: %s: compiling %s\n", name.c_str(), p.problem.c_str(), printable(base).c_str());
  Compiled built = compile(src.path, *src.language, work, c.compile_limits, c.identity);
  p.compile = built.record;
  // A failure of the kit is kept apart from an error in the source. Both can end with 0 points,
  // but only the first marks the result as failed.
  if (built.kit_failed) p.failed = true;
  if (!p.compile.ok) {
    zero("compile error:\n" + p.compile.output);
    return g;
  }

  Options o;
  o.problem = cp.problem;
  o.tests = cp.tests;
  o.limits = cp.limits;
  o.identity = c.identity;
  o.kit_bin = c.kit_bin;
  o.work = work;
  Outcome out = grade({name, built.command}, o);
  for (const TestResult& t : out.tests) {
    p.tests.push_back(record_of(t));
    // True as soon as one of the runs was isolated.
    g.network_isolated = g.network_isolated || t.run.network_isolated;
  }
  p.report = out.report;
  p.total = out.total;
  // Joined with the earlier value, so that a kit failure noted while compiling is not lost when
  // the grading goes well.
  p.failed = p.failed || out.failed;
  g.text += out.text;
  return g;
}

}  // namespace

// Sets one limit by its name. The limit changes only after its value has passed the range test; a
// refused value leaves it alone and puts the reason into error. The returns use the comma operator
// to set error and give false in one statement.
bool set_limit(const std::string& key, const std::string& value, Limits& l, std::string& error) {
  double v = 0;
  if (key == "time") {
    if (!number(value, 0.01, 3600, v)) return error = "time takes seconds from 0.01 to 3600", false;
    l.cpu_s = v;
  } else if (key == "wall") {
    if (!number(value, 0.01, 36000, v)) return error = "wall takes seconds from 0.01 to 36000", false;
    l.wall_s = v;
  } else if (key == "memory") {
    if (!number(value, 0, 1 << 20, v)) return error = "memory takes MiB from 0 (no limit) to 1048576", false;
    // The fraction is dropped: 64.5 becomes 64.
    l.memory_mib = static_cast<long>(v);
  } else if (key == "output-size") {
    if (!number(value, 1, 1 << 20, v)) return error = "output-size takes MiB from 1 to 1048576", false;
    l.output_mib = static_cast<long>(v);
  } else if (key == "processes") {
    // The range is tested first, so the conversion to int cannot overflow. The comparison then
    // refuses a value like 2.5, which would lose its fraction.
    if (!number(value, 1, 100000, v) || v != static_cast<int>(v)) return error = "processes takes a whole number", false;
    l.processes = static_cast<int>(v);
  } else {
    error = "no limit " + key + " (time, wall, memory, output-size, processes)";
    return false;
  }
  return true;
}

// Each line holds a name, blanks and a value. Reading stops at the first bad line, and the limits
// set by the lines before it stay changed, so on false the caller should drop l, as find_problems
// does.
bool read_limits(const std::string& path, Limits& l, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot read " + path, false;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and comments are counted too, so that the number in a message is the line's
    // place in the file.
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // For "  time  2.5 " the key runs from the first non-blank to the next blank, "time", and the
    // value from there to the last non-blank, "2.5". A key alone, with or without blanks after it,
    // leaves the value empty for set_limit to judge.
    std::size_t gap = line.find_first_of(" \t", start);
    std::string key = line.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
    std::string value;
    if (gap != std::string::npos) {
      std::size_t vs = line.find_first_not_of(" \t", gap);
      std::size_t ve = line.find_last_not_of(" \t");
      if (vs != std::string::npos) value = line.substr(vs, ve - vs + 1);
    }
    std::string why;
    if (!set_limit(key, value, l, why)) return error = path + ":" + std::to_string(n) + ": " + why, false;
  }
  return true;
}

std::vector<ContestProblem> find_problems(const std::string& dir, const Limits& defaults, std::string& error) {
  std::vector<ContestProblem> found;
  if (!is_dir(dir)) {
    error = "no problems folder " + dir;
    return {};
  }
  for (const char* name : problem_order) {
    std::string pdir = dir + "/" + name;
    // A round need not have all the problems: a missing folder is passed over. A folder that is
    // there without tests/ is an error.
    if (!is_dir(pdir)) continue;
    if (!is_dir(pdir + "/tests")) {
      error = "the problem folder " + pdir + " has no tests folder";
      return {};
    }
    ContestProblem cp;
    cp.problem = find_problem(name);
    // Each problem starts from a fresh copy of the defaults, so its limits file changes only what
    // it names, and nothing carries over to the next problem.
    cp.limits = defaults;
    if (is_file(pdir + "/limits") && !read_limits(pdir + "/limits", cp.limits, error)) return {};
    cp.tests = find_tests(pdir + "/tests", *cp.problem, error);
    // find_tests reports a failure through error alone, so the caller must pass error in empty, or
    // the first problem found would end the search.
    if (!error.empty()) return {};
    found.push_back(cp);
  }
  if (found.empty()) error = "no problem folder (prodpow, meetgrid, agrum or titra, each with tests/) in " + dir;
  return found;
}

// Needs c.problems and c.languages filled in beforehand. Each contestant is added to contestants
// and sources together, so one index serves both lists.
bool find_contestants(const std::string& dir, Contest& c, std::string& error) {
  if (!is_dir(dir)) return error = "no contestants folder " + dir, false;
  for (const std::string& e : kitio::entries(dir)) {
    if (e[0] == '.' || !is_dir(dir + "/" + e)) continue;
    // Blanks, control characters and bytes outside ASCII are refused, which keeps a name one word
    // in the columns of the scoreboard.
    for (unsigned char ch : e)
      if (ch <= 0x20 || ch >= 0x7f) return error = "a contestant's folder name must be printable without blanks: " + printable(e), false;
    // One slot for each problem. A slot that is never filled keeps its empty path, which grade_one
    // takes as no source.
    std::vector<Source> sources(c.problems.size());
    for (const std::string& f : kitio::entries(dir + "/" + e)) {
      std::string path = dir + "/" + e + "/" + f;
      if (!is_file(path)) continue;
      for (std::size_t k = 0; k < c.problems.size(); ++k) {
        if (!kitio::same_name(stem(f), c.problems[k].problem->name)) continue;
        // With agrum.cpp and agrum.py side by side nothing says which one is meant, so the round
        // is refused rather than one being picked by the order of the folder.
        if (!sources[k].path.empty())
          return error = e + " has two sources for " + c.problems[k].problem->name + ": " +
                         printable(sources[k].path.substr(sources[k].path.rfind('/') + 1)) + " and " + printable(f),
                 false;
        // The slot is filled even when no language fits the file, so that grade_one can report it
        // as a compile error and not as a missing source.
        sources[k] = {path, language_of(c.languages, f)};
      }
    }
    c.contestants.push_back(e);
    c.sources.push_back(sources);
  }
  if (c.contestants.empty()) return error = "no contestant folder in " + dir, false;
  return true;
}

Results run_contest(const Contest& c, std::vector<std::string>& text, bool& failed) {
  Results r;
  r.command = "contest";
  r.kit_version = kit_version;
  r.started = utc_now();
  for (const ContestProblem& cp : c.problems)
    r.problems.push_back({cp.problem->name, static_cast<int>(cp.tests.size()), limits_record(cp.limits)});
  // Both lists get their full size before a thread starts. Each worker then writes only to the
  // slots of the contestant it holds, so no lock is needed and no list moves while others write to
  // it.
  r.contestants.resize(c.contestants.size());
  text.assign(c.contestants.size(), "");
  failed = false;

  std::atomic<std::size_t> next{0};
  // Any worker may set these, so they are atomic; they only ever go from false to true.
  std::atomic<bool> isolated{false}, any_failed{false};
  auto worker = [&]() {
    // The increment hands each index to one worker only. A worker that gets an index past the end
    // stops.
    for (std::size_t who; (who = next++) < c.contestants.size();) {
      ContestantRecord& rec = r.contestants[who];
      rec.name = c.contestants[who];
      // The work folder is named by the contestant's number, which is unique within the round and
      // does not depend on the name.
      std::string dir = c.work + "/" + std::to_string(who);
      mkdir(dir.c_str(), 0711);
      for (std::size_t k = 0; k < c.problems.size(); ++k) {
        Graded g = grade_one(c, who, k, dir + "/" + c.problems[k].problem->name);
        rec.total += g.result.total;
        if (g.result.failed) any_failed = true;
        if (g.network_isolated) isolated = true;
        text[who] += g.text;
        // The move comes last because the total and the failed flag are read from g.result above.
        rec.problems.push_back(std::move(g.result));
      }
      // Removed before the next contestant is taken, so a worker does not pile up folders over the
      // round.
      remove_tree(dir);
    }
  };
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread works as well. With 4 jobs and 3 contestants
  // two threads are started, three workers in all; with 1 job or fewer none is.
  for (int j = 1; j < c.jobs && static_cast<std::size_t>(j) < c.contestants.size(); ++j) pool.emplace_back(worker);
  worker();
  // Everything below reads what the workers wrote, so it has to wait until all of them have ended.
  for (std::thread& t : pool) t.join();
  failed = any_failed;

  r.sandbox.push_back({"unprivileged user", c.identity.drop,
                       c.identity.drop ? "every run as uid " + std::to_string(c.identity.uid) + ", gid " +
                                             std::to_string(c.identity.gid)
                                       : "the kit does not run as root: contestants run as its own user"});
  r.sandbox.push_back({"no network", isolated.load(),
                       isolated ? "a new network namespace per run" : "runs shared the host's network"});
  r.sandbox.push_back({"limits", true, "CPU and wall time, address space, file size and processes per run"});
  return r;
}

std::string scoreboard_text(const Results& r) {
  std::vector<std::string> head = {"rank", "contestant"};
  for (const ProblemInfo& p : r.problems) head.push_back(p.name);
  head.push_back("total");
  std::vector<std::vector<std::string>> rows = {head};
  for (const Standing& s : scoreboard(r)) {
    std::vector<std::string> row = {std::to_string(s.rank), s.contestant->name};
    for (const ProblemInfo& p : r.problems) {
      // Results are matched by the problem's name and not by position. A problem for which the
      // contestant has no result shows as 0.
      int points = 0;
      for (const ProblemResult& pr : s.contestant->problems)
        if (pr.problem == p.name) points = pr.total;
      row.push_back(std::to_string(points));
    }
    row.push_back(std::to_string(s.contestant->total));
    rows.push_back(row);
  }
  // The header is among the rows, so a column is at least as wide as its title.
  std::vector<std::size_t> width(head.size(), 0);
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
  std::string out = "== scoreboard\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      // The width is the largest size in the column, so the subtraction cannot go below zero. In a
      // column 5 wide, "40" gets three blanks.
      std::string pad(width[k] - row[k].size(), ' ');
      // The name to the left, numbers to the right.
      line += (k ? "  " : "") + (k == 1 ? row[k] + pad : pad + row[k]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace kit

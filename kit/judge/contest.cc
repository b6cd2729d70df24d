#include "judge/contest.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "cmd/options.h"
#include "kitio.h"
#include "judge/pool.h"
#include "base/stage.h"
#include "base/tool.h"

namespace kit {

namespace {

using stage::is_dir;

// A regular file itself, not a link to one: a source is read by the kit, which may read
// anything, and then shown to a compiler.
bool is_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string stem(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// score-report over `scores` in `dir`, as the kit's report prints it.
std::string report(const std::string& kit_bin, const std::string& dir, const std::string& name,
                   const std::string& scores, int* code) {
  std::ofstream(dir + "/" + problems::report_file, std::ios::binary | std::ios::trunc) << scores;
  ToolRun r = run_tool({kit_bin + "/score-report", name}, dir);
  *code = r.code;
  return r.out;
}

LimitsRecord limits_record(const Limits& l) {
  LimitsRecord r;
  r.cpu_s = l.cpu_s;
  r.wall_s = l.wall_s > 0 ? l.wall_s : 2 * l.cpu_s + 1;
  r.memory_mib = l.memory_mib;
  r.output_mib = l.output_mib;
  r.processes = l.processes;
  return r;
}

struct Graded {
  ProblemResult result;
  std::string text;
  bool interrupted = false;
};

// One contestant on one problem: the source compiled, the tests run and graded, the report.
Graded grade_one(const Contest& c, const Identity& id, std::size_t who, std::size_t which, const std::string& work) {
  const ContestProblem& cp = c.problems[which];
  const Source& src = c.sources[who][which];
  const std::string& name = c.contestants[who];
  Graded g;
  ProblemResult& p = g.result;
  p.problem = cp.problem->name;
  mkdir(work.c_str(), 0711);
  std::string base = src.path.substr(src.path.rfind('/') + 1);
  // A file name is shown as printable text: only its stem is known to be the problem's name.
  g.text = "== " + name + ": " + p.problem + (src.path.empty() ? "" : " (" + printable(base) + ")") + "\n";

  // No program to run: every test is worth 0, and the report says so.
  auto zero = [&](const std::string& why) {
    g.text += why;
    std::string scores;
    for (const Test& t : cp.tests) scores += "0 " + std::to_string(t.number) + "\r\n";
    int code = 0;
    p.report = report(c.kit_bin, work, name, scores, &code);
    if (code != 0) p.failed = true;
    g.text += p.report;
  };

  if (src.path.empty()) {
    p.submitted = false;
    zero("no source: 0 points\n");
    return g;
  }
  if (!src.language) {
    p.compile.attempted = true;
    p.compile.ok = false;
    p.compile.output = "not a language the kit compiles: " + printable(base) + "\n";
    zero("compile error:\n" + p.compile.output);
    return g;
  }
  // The progress lines of the tests name the contestant only; this one says which problem.
  std::fprintf(stderr, "kit: %s: %s: compiling %s\n", name.c_str(), p.problem.c_str(), printable(base).c_str());
  Compiled built = compile(src.path, *src.language, work, c.compile_limits, id);
  p.compile = built.record;
  if (built.kit_failed) p.failed = true;
  if (!p.compile.ok) {
    zero("compile error:\n" + p.compile.output);
    return g;
  }

  Options o;
  o.problem = cp.problem;
  o.tests = cp.tests;
  o.limits = cp.limits;
  o.identity = id;
  o.kit_bin = c.kit_bin;
  o.work = work;
  Outcome out = grade({name, built.command}, o);
  ProblemResult graded = record(out, *cp.problem);
  p.tests = graded.tests;
  p.report = graded.report;
  p.total = graded.total;
  p.failed = p.failed || graded.failed;
  g.interrupted = out.interrupted;
  g.text += out.text;
  return g;
}

// A worker's record goes back to the kit as raw bytes (CBOR), never through a text form that
// would escape them twice.
nlohmann::json saved(const ContestantRecord& rec, const std::string& text, bool interrupted) {
  nlohmann::json problems = nlohmann::json::array();
  for (const ProblemResult& p : rec.problems) {
    nlohmann::json tests = nlohmann::json::array();
    for (const TestRecord& t : p.tests)
      tests.push_back({t.test, static_cast<int>(t.status), t.exit_code ? *t.exit_code : INT_MIN,
                     t.signal ? *t.signal : 0, t.ended,
                       t.cpu_s, t.wall_s, t.peak_kib, static_cast<int>(t.verdict), t.points, t.why});
    const CompileRecord& k = p.compile;
    problems.push_back({p.problem, p.submitted, {k.attempted, k.ok, k.language, k.command, k.output}, tests,
                        p.report, p.total, p.failed});
  }
  return {{"problems", problems}, {"total", rec.total}, {"text", text}, {"interrupted", interrupted}};
}

bool load(const std::string& path, ContestantRecord& rec, std::string& text, bool& interrupted) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    nlohmann::json j = nlohmann::json::from_cbor(bytes);
    for (const auto& pj : j.at("problems")) {
      ProblemResult p;
      p.problem = pj.at(0);
      p.submitted = pj.at(1);
      const auto& k = pj.at(2);
      p.compile.attempted = k.at(0).get<bool>();
      p.compile.ok = k.at(1).get<bool>();
      p.compile.language = k.at(2).get<std::string>();
      p.compile.command = k.at(3).get<std::string>();
      p.compile.output = k.at(4).get<std::string>();
      for (const auto& t : pj.at(3)) {
        TestRecord x;
        x.test = t.at(0);
        x.status = static_cast<kit::Ended>(t.at(1).get<int>());
        if (t.at(2) != INT_MIN) x.exit_code = t.at(2).get<int>();
        if (t.at(3) != 0) x.signal = t.at(3).get<int>();
        x.ended = t.at(4);
        x.cpu_s = t.at(5);
        x.wall_s = t.at(6);
        x.peak_kib = t.at(7);
        x.verdict = static_cast<grader::Verdict>(t.at(8).get<int>());
        x.points = t.at(9);
        x.why = t.at(10);
        p.tests.push_back(x);
      }
      p.report = pj.at(4);
      p.total = pj.at(5);
      p.failed = pj.at(6);
      rec.problems.push_back(p);
    }
    rec.total = j.at("total");
    text = j.at("text");
    interrupted = j.at("interrupted");
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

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
    l.memory_mib = static_cast<long>(v);
  } else if (key == "output-size") {
    if (!number(value, 1, 1 << 20, v)) return error = "output-size takes MiB from 1 to 1048576", false;
    l.output_mib = static_cast<long>(v);
  } else if (key == "processes") {
    if (!number(value, 1, 100000, v) || v != static_cast<int>(v)) return error = "processes takes a whole number", false;
    l.processes = static_cast<int>(v);
  } else {
    error = "no limit " + key + " (time, wall, memory, output-size, processes)";
    return false;
  }
  return true;
}

bool read_limits(const std::string& path, Limits& l, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot read " + path, false;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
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
  for (const Problem& p : problems::all()) {
    std::string pdir = dir + "/" + p.name;
    if (!is_dir(pdir)) continue;
    if (!is_dir(pdir + "/tests")) {
      error = "the problem folder " + pdir + " has no tests folder";
      return {};
    }
    ContestProblem cp;
    cp.problem = &p;
    cp.limits = defaults;
    if (is_file(pdir + "/limits") && !read_limits(pdir + "/limits", cp.limits, error)) return {};
    cp.tests = find_tests(pdir + "/tests", *cp.problem, error);
    if (!error.empty()) return {};
    found.push_back(cp);
  }
  if (found.empty())
    error = "no problem folder (" + problems::names(problems::any) + ", each with tests/) in " + dir;
  return found;
}

bool find_contestants(const std::string& dir, Contest& c, std::string& error) {
  if (!is_dir(dir)) return error = "no contestants folder " + dir, false;
  for (const std::string& e : kitio::entries(dir)) {
    if (e[0] == '.' || !is_dir(dir + "/" + e)) continue;
    for (unsigned char ch : e)
      if (ch <= 0x20 || ch >= 0x7f) return error = "a contestant's folder name must be printable without blanks: " + printable(e), false;
    std::vector<Source> sources(c.problems.size());
    for (const std::string& f : kitio::entries(dir + "/" + e)) {
      std::string path = dir + "/" + e + "/" + f;
      if (!is_file(path)) continue;
      for (std::size_t k = 0; k < c.problems.size(); ++k) {
        if (!kitio::same_name(stem(f), c.problems[k].problem->name)) continue;
        if (!sources[k].path.empty())
          return error = e + " has two sources for " + c.problems[k].problem->name + ": " +
                         printable(sources[k].path.substr(sources[k].path.rfind('/') + 1)) + " and " + printable(f),
                 false;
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
  r.sandbox = c.protections;
  for (const ContestProblem& cp : c.problems)
    r.problems.push_back({cp.problem->name, static_cast<int>(cp.tests.size()), limits_record(cp.limits)});
  text.assign(c.contestants.size(), "");
  failed = false;

  // One worker process a contestant, `jobs` at a time, each run slot with a user of its own.
  pool::run(c.contestants.size(), c.jobs, [&](std::size_t who, int slot) {
    std::string dir = c.work + "/" + std::to_string(who);
    if (mkdir(dir.c_str(), 0711) != 0) return 1;
    Identity id = c.identity;
    id.uid = static_cast<uid_t>(c.uid_base + slot);
    id.gid = static_cast<gid_t>(c.uid_base + slot);
    ContestantRecord rec;
    rec.name = c.contestants[who];
    std::string all;
    bool interrupted = false;
    for (std::size_t k = 0; k < c.problems.size() && !interrupted; ++k) {
      Graded g = grade_one(c, id, who, k, dir + "/" + c.problems[k].problem->name);
      rec.total += g.result.total;
      interrupted = g.interrupted || pool::cancelled();
      all += g.text;
      rec.problems.push_back(std::move(g.result));
    }
    std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(saved(rec, all, interrupted));
    std::ofstream(dir + "/result", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return interrupted ? 130 : 0;
  });

  for (std::size_t who = 0; who < c.contestants.size(); ++who) {
    ContestantRecord rec;
    bool interrupted = false;
    if (!load(c.work + "/" + std::to_string(who) + "/result", rec, text[who], interrupted)) {
      failed = true;
      text[who] = "kit: the results of " + printable(c.contestants[who]) + " were lost\n";
    }
    rec.name = c.contestants[who];
    for (const ProblemResult& p : rec.problems)
      if (p.failed) failed = true;
    r.contestants.push_back(rec);
  }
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
      int points = 0;
      for (const ProblemResult& pr : s.contestant->problems)
        if (pr.problem == p.name) points = pr.total;
      row.push_back(std::to_string(points));
    }
    row.push_back(std::to_string(s.contestant->total));
    rows.push_back(row);
  }
  std::vector<std::size_t> width(head.size(), 0);
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
  std::string out = "== scoreboard\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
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

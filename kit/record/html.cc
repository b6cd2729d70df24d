#include "record/html.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "record/figures.h"
#include "sandbox/types.h"

namespace kit {

namespace {

// The five characters that could open markup or end an attribute.
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A one-line string of the record: a line end in it is shown as \x0a, never taken as one.
std::string line(const std::string& s) { return escape(printable(s)); }

// Lines the kit kept as they came (compiler messages): shown as lines.
std::string lines(const std::string& s) { return escape(printable_lines(s)); }

// A name, a title or a school: as itself where it is readable, escaped where it is not.
std::string name(const std::string& s) { return escape(shown_name(s)); }

// A program's output: its lines as lines, a CR and every other byte outside printable ASCII
// escaped, so that what the contestant wrote is seen, not what a browser makes of it.
std::string output_lines(const std::string& s) {
  std::string out;
  for (std::size_t at = 0; at <= s.size();) {
    std::size_t end = s.find('\n', at);
    if (end == std::string::npos) end = s.size();
    out += escape(printable(s.substr(at, end - at)));
    if (end == s.size()) break;
    out += '\n';
    at = end + 1;
  }
  return out;
}

// The most of the contestants' outputs one page shows, escaped; past it, an output is named
// by its size alone. A round of 300 contestants, 4 problems and 10 tests with every output
// long would otherwise make a page of some 50 MiB.
constexpr std::size_t page_output_bytes = 8 * 1024 * 1024;

std::string format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The colours, and in print the same colours: the marks carry the meaning either way.
const char* const style = R"(
body { font-family: sans-serif; font-size: 11pt; color: #111; background: #fff; margin: 1.5em; }
h1 { font-size: 1.5em; margin: 0 0 0.4em 0; }
h2 { font-size: 1.2em; margin: 1.2em 0 0.3em 0; border-bottom: 1px solid #888; }
h3 { font-size: 1em; margin: 0.8em 0 0.3em 0; }
table { border-collapse: collapse; margin: 0.3em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.45em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.num, th.num { text-align: right; }
td.total { font-weight: bold; }
.tie { font-size: 0.8em; color: #444; }
td.num, th.num, .cell .end { white-space: nowrap; }
td.contestant { overflow-wrap: anywhere; }
tr.max td { color: #444; font-style: italic; }
div.wide { max-width: 100%; overflow-x: auto; }
div.tests { display: grid; grid-template-columns: repeat(auto-fill, minmax(5.4em, 1fr)); gap: 2px; margin: 0.3em 0; }
.cell { border: 1px solid #999; padding: 0.2em 0.35em; font-size: 0.8em; line-height: 1.25; }
details.cell[open] { grid-column: 1 / -1; }
details.cell summary { list-style: none; cursor: pointer; }
details.cell summary::-webkit-details-marker { display: none; }
.run { background: #fff; color: #111; margin-top: 0.3em; padding: 0.2em; }
.run pre { max-height: 24em; overflow: auto; margin: 0.2em 0; }
p.sheet { display: none; }
.person { display: block; }
.school { display: block; font-size: 0.85em; color: #444; }
p.sub { margin: 0 0 0.4em 0; color: #444; }
.test { display: block; color: #333; }
.mark { display: block; font-weight: bold; font-size: 1.25em; }
.end { display: block; color: #333; }
.solved { display: inline-block; white-space: nowrap; margin-right: 0.8em; }
.ok { background: #bfe8bf; }
.wa { background: #f4b0b0; }
.no { background: #d9d9d9; }
.tle { background: #ffd08a; }
.mle { background: #d6c0f2; }
.ole { background: #fff08a; }
.re { background: #f5a3cf; }
.ns { background: #b8d4f0; }
.err { background: #e6c6a0; }
.ce { background: #a9c1f5; }
.held { background: #bfe8bf; }
.lost { background: #f4b0b0; font-weight: bold; }
ul.why { margin: 0.2em 0 0.4em 0; padding-left: 1.5em; font-size: 0.9em; }
pre { background: #f4f4f4; border: 1px solid #ccc; padding: 0.4em; font-size: 0.85em; white-space: pre-wrap; }
.warn { font-weight: bold; color: #900; }
.problem { margin-left: 0.5em; }
a { color: inherit; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@page { size: A4; margin: 12mm; }
@media (max-width: 40em) {
  body { font-size: 10pt; margin: 0.5em; }
  th, td { padding: 0.15em 0.3em; }
}
@media print {
  body { font-size: 9pt; margin: 0; }
  a { text-decoration: none; }
  h2 { break-after: avoid; page-break-after: avoid; }
  .problem, tr, .cell { break-inside: avoid; page-break-inside: avoid; }
  /* The official list on the first sheet; then one sheet per contestant, and the limits. */
  div.contestant, div.round { break-before: page; page-break-before: always; }
  div.wide { overflow: visible; }
  p.sheet { display: block; font-weight: bold; margin: 0 0 0.3em 0; }
}
)";

struct Mark {
  const char* css;
  std::string text;
  const char* meaning;
};

// How a run ended decides first: a run stopped by a limit or a signal left no output to grade.
Mark mark_of(const TestRecord& t) {
  auto is = [&t](Ended e) { return t.status == e; };
  // The kit's failure is never read as the contestant's, however the run ended.
  if (t.verdict == grader::Verdict::kit_failure) return {"err", "KIT", "the kit failed: not the contestant's"};
  if (is(Ended::cpu_limit)) return {"tle", "TLE", "CPU time limit"};
  if (is(Ended::wall_limit)) return {"tle", "TLE", "wall time limit"};
  if (is(Ended::memory_limit)) return {"mle", "MLE", "memory limit"};
  if (is(Ended::output_limit)) return {"ole", "OLE", "output limit"};
  if (is(Ended::signal)) return {"re", t.signal ? "RE " + std::to_string(*t.signal) : "RE", "crash"};
  if (is(Ended::not_started)) return {"ns", "NS", "could not start"};
  if (is(Ended::sandbox_error)) return {"err", "KIT", "the sandbox failed"};
  if (is(Ended::cancelled)) return {"no", "INT", "interrupted"};
  if (t.verdict == grader::Verdict::runtime_error) return {"re", "RE", "runtime error: an exit code other than 0"};
  if (t.verdict == grader::Verdict::correct) return {"ok", "OK", "correct"};
  if (t.verdict == grader::Verdict::incorrect) return {"wa", "WA", "wrong answer"};
  if (t.verdict == grader::Verdict::missing) return {"no", "NO", "no output"};
  return {"err", "ERR", "grading stopped"};
}

const Mark legend[] = {
    {"ok", "OK", "correct"},
    {"wa", "WA", "wrong answer"},
    {"no", "NO", "no output file"},
    {"tle", "TLE", "time limit (CPU or wall clock)"},
    {"mle", "MLE", "memory limit"},
    {"ole", "OLE", "output limit"},
    {"re", "RE N", "crash, with the signal that ended it"},
    {"re", "RE", "runtime error: the program ended with an exit code other than 0"},
    {"ns", "NS", "the program could not start"},
    {"err", "ERR", "the grader stopped: the output is not a number, or the kit failed"},
    {"err", "KIT", "the kit failed (the sandbox, or a reference answer the grader cannot read): not the "
                   "contestant's, and its 0 points are no verdict"},
    {"no", "INT", "the grading was interrupted"},
    {"ce", "CE", "compile error: no test was run"},
};

void header(std::string& h, const Results& r) {
  if (r.title.empty()) {
    h += "<h1>Results of kit " + line(r.command) + "</h1>\n";
  } else {
    h += "<h1>" + name(r.title) + "</h1>\n<p class=\"sub\">Results of kit " + line(r.command) + "</p>\n";
  }
  h += "<table class=\"about\">\n";
  h += "<tr><th>started (UTC)</th><td>" + line(r.started) + "</td></tr>\n";
  h += "<tr><th>kit version</th><td>" + line(r.kit_version) + "</td></tr>\n";
  h += "<tr><th>contestants</th><td>" + std::to_string(r.contestants.size()) + "</td></tr>\n";
  h += "</table>\n";
  if (!r.validated) h += "<p class=\"warn\">The tests were not checked before the runs (--no-validate).</p>\n";
}

// The full name and school of the contestants file under the folder's name, in the one cell
// that a phone's width leaves the names.
std::string person_lines(const Results& r, const ContestantRecord& c) {
  const Person* who = person_of(r, c.name);
  if (!who) return "";
  std::string s;
  if (!who->name.empty()) s += "<span class=\"person\">" + name(who->name) + "</span>";
  if (!who->school.empty()) s += "<span class=\"school\">" + name(who->school) + "</span>";
  return s;
}

void scoreboard_table(std::string& h, const Results& r) {
  h += "<h2>Scoreboard</h2>\n<table class=\"scoreboard\">\n<tr><th class=\"num\">rank</th><th>contestant</th>";
  for (const ProblemInfo& p : r.problems) h += "<th class=\"num\">" + line(p.name) + "</th>";
  h += "<th class=\"num\">total</th></tr>\n";
  // What each problem and the whole round are worth, under their names.
  h += "<tr class=\"max\"><td></td><td>maximum</td>";
  int all = 0;
  for (const ProblemFigures& f : figures(r)) {
    h += "<td class=\"num\">" + std::to_string(f.max_points) + "</td>";
    all += f.max_points;
  }
  h += "<td class=\"num\">" + std::to_string(all) + "</td></tr>\n";
  std::vector<Standing> board = scoreboard(r);
  for (std::size_t i = 0; i < board.size(); ++i) {
    const Standing& s = board[i];
    bool tie = (i > 0 && board[i - 1].rank == s.rank) || (i + 1 < board.size() && board[i + 1].rank == s.rank);
    h += "<tr><td class=\"num rank\">" + std::to_string(s.rank) + (tie ? " <span class=\"tie\">(tie)</span>" : "") +
         "</td><td class=\"contestant\"><a href=\"#c" + std::to_string(s.contestant - r.contestants.data()) + "\">" +
         name(s.contestant->name) + "</a>" + person_lines(r, *s.contestant) + "</td>";
    for (const ProblemInfo& p : r.problems) {
      std::string cell = "&#8211;";
      for (const ProblemResult& pr : s.contestant->problems)
        if (pr.problem == p.name) cell = std::to_string(pr.total);
      h += "<td class=\"num\">" + cell + "</td>";
    }
    h += "<td class=\"num total\">" + std::to_string(s.contestant->total) + "</td></tr>\n";
  }
  h += "</table>\n";
}

// Per problem: its maximum, the average and the best of the round, and how many contestants
// had each test correct.
void problem_figures(std::string& h, const Results& r) {
  h += "<h2>Problems</h2>\n<div class=\"wide\"><table class=\"figures\">\n<tr><th>problem</th>"
       "<th class=\"num\">maximum</th><th class=\"num\">average</th><th class=\"num\">best</th>"
       "<th>correct, test by test</th></tr>\n";
  for (const ProblemFigures& f : figures(r)) {
    h += "<tr><td>" + line(f.problem) + "</td><td class=\"num\">" + std::to_string(f.max_points) +
         "</td><td class=\"num\">" + format("%.1f", f.average) + "</td><td class=\"num\">" + std::to_string(f.best) +
         "</td><td>";
    for (const auto& [test, n] : f.solved)
      h += "<span class=\"solved\">test " + std::to_string(test) + ": " + std::to_string(n) + "</span>";
    h += "</td></tr>\n";
  }
  h += "</table></div>\n";
}

// What a test's cell opens to: its why line and the first bytes of the output, as far as the
// page's room for outputs goes.
std::string run_detail(const TestRecord& t, std::size_t& room) {
  std::string d = "<div class=\"run\">";
  if (!t.why.empty()) d += "<p>why: " + line(t.why) + "</p>";
  if (t.output_size < 0) return d + "<p>No output was kept.</p></div>";
  const std::string shown = output_lines(t.output);
  const bool whole = static_cast<std::size_t>(t.output_size) == t.output.size();
  d += "<p>output, " + std::to_string(t.output_size) + " bytes" +
       (whole ? std::string() : ", the first " + std::to_string(t.output.size()) + " shown") + ":</p>";
  if (shown.size() > room) return d + "<p>Not shown here: the page's room for outputs is spent (kit results STORE --show shows it).</p></div>";
  room -= shown.size();
  return d + "<pre>" + shown + "</pre></div>";
}

void test_cells(std::string& h, const ProblemResult& p, std::size_t& room) {
  // A grid of cells, as many in a row as the page is wide: ten on a desktop, fewer on a phone.
  // Each test's cell opens, without a script, to its why line and output.
  h += "<div class=\"tests\">\n";
  if (p.compile.attempted && !p.compile.ok)
    h += "<div class=\"cell ce\"><span class=\"test\">compile</span><span class=\"mark\">CE</span>"
         "<span class=\"end\">compile error</span></div>\n";
  for (const TestRecord& t : p.tests) {
    Mark m = mark_of(t);
    h += std::string("<details class=\"cell ") + m.css + "\" title=\"" + m.meaning + "\"><summary><span class=\"test\">test " +
         std::to_string(t.test) + "</span><span class=\"mark\">" + line(m.text) + "</span><span class=\"end\">" +
         std::to_string(t.points) + " pt</span><span class=\"end\">" + format("%.2f s", t.cpu_s) +
         "</span><span class=\"end\">" + format("%.1f MiB", static_cast<double>(t.peak_kib) / 1024) +
         "</span><span class=\"end\">" + line(t.ended) + "</span></summary>" + run_detail(t, room) + "</details>\n";
  }
  h += "</div>\n";
}

// Each why line once, with the tests that have it: "tests 1, 3 WA: ...".
std::string why_lines(const ProblemResult& p) {
  std::vector<std::pair<std::string, std::vector<int>>> seen;  // mark and why, and their tests
  for (const TestRecord& t : p.tests) {
    if (t.why.empty()) continue;
    const std::string said = line(mark_of(t).text) + ": " + line(t.why);
    auto at = std::find_if(seen.begin(), seen.end(), [&said](const auto& e) { return e.first == said; });
    if (at == seen.end()) seen.push_back({said, {t.test}});
    else at->second.push_back(t.test);
  }
  std::string out;
  for (const auto& [said, tests] : seen) {
    out += tests.size() == 1 ? "<li>test " : "<li>tests ";
    for (std::size_t k = 0; k < tests.size(); ++k) out += (k ? ", " : "") + std::to_string(tests[k]);
    out += " " + said + "</li>\n";
  }
  return out;
}

void problem_block(std::string& h, const ProblemResult& p, std::size_t& room) {
  h += "<div class=\"problem\">\n<h3>" + line(p.problem) + ": " + std::to_string(p.total) + " points</h3>\n";
  if (!p.submitted) h += "<p>No source was handed in for this problem: 0 points.</p>\n";
  if (p.failed) h += "<p class=\"warn\">The kit could not do its own part here: not every point below is the contestant's verdict.</p>\n";
  if (!p.failures.empty()) {
    h += "<ul class=\"why warn\">\n";
    for (const std::string& f : p.failures) h += "<li>kit failure: " + line(f) + "</li>\n";
    h += "</ul>\n";
  }
  if (p.compile.attempted) {
    h += std::string("<p>") + (p.compile.ok ? "Compiled" : "<span class=\"warn\">Compile error</span>") + " (" +
         line(p.compile.language) + "): <code>" + line(p.compile.command) + "</code></p>\n";
    // A compiler that succeeded has said nothing the organiser needs (fpc prints its banner).
    if (!p.compile.ok && !p.compile.output.empty())
      h += "<pre class=\"compiler\">" + lines(p.compile.output) + "</pre>\n";
  }
  if (!p.tests.empty() || (p.compile.attempted && !p.compile.ok)) test_cells(h, p, room);
  const std::string why = why_lines(p);
  if (!why.empty()) h += "<ul class=\"why\">\n" + why + "</ul>\n";
  h += "</div>\n";
}

// A contestant's heading: the folder, and the full name and school where the contestants file
// gives them.
std::string contestant_heading(const Results& r, const ContestantRecord& c) {
  std::string said = name(c.name);
  if (const Person* who = person_of(r, c.name)) {
    if (!who->name.empty()) said = name(who->name) + " (" + said + ")";
    if (!who->school.empty()) said += ", " + name(who->school);
  }
  return said + ": " + std::to_string(c.total) + " points";
}

void contestants(std::string& h, const Results& r) {
  std::size_t room = page_output_bytes;
  for (const ContestantRecord& c : r.contestants) {
    // The scoreboard links here by the contestant's place in the record, never by its name.
    h += "<div class=\"contestant\" id=\"c" + std::to_string(&c - r.contestants.data()) + "\">\n";
    // Each printed sheet names its round.
    if (!r.title.empty()) h += "<p class=\"sheet\">" + name(r.title) + "</p>\n";
    h += "<h2>" + contestant_heading(r, c) + "</h2>\n";
    for (const ProblemResult& p : c.problems) problem_block(h, p, room);
    h += "</div>\n";
  }
}

void about_the_run(std::string& h, const Results& r) {
  h += "<div class=\"round\">\n<h2>Problems and limits</h2>\n<div class=\"wide\"><table class=\"limits\">\n<tr><th>problem</th><th class=\"num\">tests</th>"
       "<th class=\"num\">CPU time</th><th class=\"num\">wall time</th><th class=\"num\">memory</th>"
       "<th class=\"num\">output file</th><th class=\"num\">processes</th></tr>\n";
  for (const ProblemInfo& p : r.problems) {
    const LimitsRecord& l = p.limits;
    h += "<tr><td>" + line(p.name) + "</td><td class=\"num\">" + std::to_string(p.tests) + "</td><td class=\"num\">" +
         format("%g s", l.cpu_s) + "</td><td class=\"num\">" + format("%g s", l.wall_s) + "</td><td class=\"num\">" +
         (l.memory_mib > 0 ? std::to_string(l.memory_mib) + " MiB" : std::string("no limit")) +
         "</td><td class=\"num\">" + std::to_string(l.output_mib) + " MiB</td><td class=\"num\">" +
         std::to_string(l.processes) + "</td></tr>\n";
  }
  h += "</table></div>\n<h2>Sandbox</h2>\n";
  if (r.sandbox.empty()) {
    h += "<p>No protection was checked.</p>\n";
  } else {
    h += "<div class=\"wide\"><table class=\"sandbox\">\n<tr><th>protection</th><th>held</th><th>how, or why not</th></tr>\n";
    for (const Protection& p : r.sandbox)
      h += "<tr><td>" + line(p.name) + "</td><td class=\"" + (p.held ? "held\">yes" : "lost\">NO") + "</td><td>" +
           line(p.detail) + "</td></tr>\n";
    h += "</table></div>\n";
  }
  h += "<h2>Marks</h2>\n<table class=\"legend\">\n";
  for (const Mark& m : legend)
    h += std::string("<tr><td class=\"") + m.css + "\"><b>" + m.text + "</b></td><td>" + m.meaning + "</td></tr>\n";
  h += "</table>\n<p>Each test shows its mark, its points, the CPU time, the peak memory and what ended the run.</p>\n"
       "</div>\n";
}

}  // namespace

std::string to_html(const Results& r) {
  std::string h =
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>" + (r.title.empty() ? std::string() : name(r.title) + ": ") + "Results of kit " + line(r.command) + ", " +
      line(r.started) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
  header(h, r);
  scoreboard_table(h, r);
  problem_figures(h, r);
  contestants(h, r);
  about_the_run(h, r);
  h += "</body>\n</html>\n";
  return h;
}

}  // namespace kit

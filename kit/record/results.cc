/*
 * Renders the record as JSON and derives the scoreboard, the verdict words and the failure lines
 * from it. to_json() walks the record from the outside in, leaving each problem and its tests to
 * helpers, and passes the record's strings through a display filter on the way. The record is only
 * read. scoreboard() and person_of() return pointers into it, so these hold only while the record
 * lives and its lists are not changed.
 */
#include "record/results.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace kit {

const char* const kit_version = "1.1.0";

LimitsRecord limits_record(const Limits& l) {
  // The values go in by position and must follow the order of LimitsRecord's members; two
  // neighbours of the same type could be swapped without a compile error.
  return {l.cpu_s, l.wall(), l.memory_mib, l.output_mib, l.processes};
}

std::vector<Standing> scoreboard(const Results& r) {
  std::vector<Standing> board;
  for (const ContestantRecord& c : r.contestants) board.push_back({0, &c});
  // The sort must be stable, as equal totals keep the order of the record.
  std::stable_sort(board.begin(), board.end(),
                   [](const Standing& a, const Standing& b) { return a.contestant->total > b.contestant->total; });
  // Totals 90, 70, 70, 40 get ranks 1, 2, 2, 4: the third copies the rank before it, the fourth
  // takes its position.
  for (std::size_t i = 0; i < board.size(); ++i)
    board[i].rank = i > 0 && board[i].contestant->total == board[i - 1].contestant->total ? board[i - 1].rank
                                                                                          : static_cast<int>(i + 1);
  return board;
}

// Compares the raw folder name, not its shown form, and gives null when no person matches.
const Person* person_of(const Results& r, const std::string& folder) {
  for (const Person& p : r.people)
    if (p.folder == folder) return &p;
  return nullptr;
}

namespace {

using nlohmann::ordered_json;

// The line ends that stay, JSON escapes.
std::string text(const std::string& s) { return printable_lines(s); }

ordered_json optional_text(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(text(s)); }

// Seconds with a fixed number of decimals, as a JSON number.
ordered_json seconds(double v) {
  char buf[32];
  // Rounding in text and parsing back keeps long binary fractions out of the JSON: 1.23456 becomes
  // 1.235. The value must be finite, since "nan" and "inf" are not JSON numbers and parse() would
  // throw.
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return ordered_json::parse(buf);
}

ordered_json limits_json(const LimitsRecord& l) {
  return {{"cpu_s", seconds(l.cpu_s)}, {"wall_s", seconds(l.wall_s)}, {"memory_mib", l.memory_mib},
          {"output_mib", l.output_mib}, {"processes", l.processes}};
}

}  // namespace

const char* verdict_word(grader::Verdict v) {
  using grader::Verdict;
  // Without a default label, a compiler that checks switches can warn of a verdict left out here.
  switch (v) {
    case Verdict::correct: return "correct";
    case Verdict::incorrect: return "incorrect";
    case Verdict::missing: return "missing";
    case Verdict::runtime_error: return "runtime-error";
    case Verdict::time_limit: return "time-limit";
    case Verdict::memory_limit: return "memory-limit";
    case Verdict::output_limit: return "output-limit";
    case Verdict::compile_error: return "compile-error";
    case Verdict::judge_error: return "error";
    case Verdict::kit_failure: return "kit-failure";
    case Verdict::interrupted: return "interrupted";
  }
  return "error";
}

namespace {

// The program's output and its size are not written to the JSON.
ordered_json test_json(const TestRecord& t) {
  ordered_json j;
  j["test"] = t.test;
  j["status"] = status_word(t.status);
  // Null keeps "no exit code" apart from exit code 0.
  j["exit_code"] = t.exit_code ? ordered_json(*t.exit_code) : ordered_json(nullptr);
  j["signal"] = t.signal ? ordered_json(*t.signal) : ordered_json(nullptr);
  j["ended"] = text(t.ended);
  j["cpu_s"] = seconds(t.cpu_s);
  j["wall_s"] = seconds(t.wall_s);
  j["peak_kib"] = t.peak_kib;
  j["verdict"] = verdict_word(t.verdict);
  j["points"] = t.points;
  j["why"] = optional_text(t.why);
  return j;
}

ordered_json problem_json(const ProblemResult& p) {
  ordered_json j;
  j["problem"] = text(p.problem);
  j["submitted"] = p.submitted;
  if (p.compile.attempted) {
    j["compile"] = {{"ok", p.compile.ok},
                    {"language", text(p.compile.language)},
                    {"command", text(p.compile.command)},
                    {"output", text(p.compile.output)}};
  } else {
    // Null rather than an object, because `ok` is true by default and would read as a compile that
    // succeeded.
    j["compile"] = nullptr;
  }
  // Made an array at once, so that a problem without tests gives [] and not null.
  j["tests"] = ordered_json::array();
  for (const TestRecord& t : p.tests) j["tests"].push_back(test_json(t));
  j["report"] = readable_lines(p.report);
  j["total"] = p.total;
  j["failed"] = p.failed;
  j["failures"] = ordered_json::array();
  for (const std::string& f : p.failures) j["failures"].push_back(text(f));
  return j;
}

}  // namespace

std::string to_json(const Results& r) {
  ordered_json j;
  j["format"] = "kit-results 1";
  j["command"] = text(r.command);
  // Without a title the key is absent, not empty.
  if (!r.title.empty()) j["title"] = shown_name(r.title);
  j["kit_version"] = text(r.kit_version);
  j["started"] = text(r.started);
  j["sandbox"] = ordered_json::array();
  for (const Protection& p : r.sandbox)
    j["sandbox"].push_back({{"protection", text(p.name)}, {"held", p.held}, {"detail", text(p.detail)}});
  j["validated"] = r.validated;
  j["problems"] = ordered_json::array();
  for (const ProblemInfo& p : r.problems)
    j["problems"].push_back({{"name", text(p.name)}, {"tests", p.tests}, {"limits", limits_json(p.limits)}});
  j["contestants"] = ordered_json::array();
  for (const ContestantRecord& c : r.contestants) {
    ordered_json cj;
    cj["contestant"] = shown_name(c.name);
    // Without a matching person both keys are absent, while a person with an empty school gives an
    // empty string.
    if (const Person* who = person_of(r, c.name)) {
      cj["name"] = shown_name(who->name);
      cj["school"] = shown_name(who->school);
    }
    cj["problems"] = ordered_json::array();
    for (const ProblemResult& p : c.problems) cj["problems"].push_back(problem_json(p));
    cj["total"] = c.total;
    j["contestants"].push_back(cj);
  }
  j["scoreboard"] = ordered_json::array();
  for (const Standing& s : scoreboard(r)) {
    // Explicitly an object, so that a contestant without problems gets {} and not null.
    ordered_json points = ordered_json::object();
    for (const ProblemResult& p : s.contestant->problems) points[text(p.problem)] = p.total;
    j["scoreboard"].push_back(
        {{"rank", s.rank}, {"contestant", shown_name(s.contestant->name)}, {"points", points}, {"total", s.contestant->total}});
  }
  // dump() throws on a string that is not valid UTF-8, so any new string field must go through one
  // of the filters as well.
  return j.dump(1) + "\n";
}

std::vector<std::string> failure_lines(const Results& r) {
  std::vector<std::string> lines;
  for (const ContestantRecord& c : r.contestants)
    for (const ProblemResult& p : c.problems) {
      const std::string who = shown_name(c.name) + " " + printable(p.problem);
      // A failure of a test follows the names directly, as in "ana sum test 3: why"; any other
      // gets a colon, as in "ana sum: why".
      for (const std::string& f : p.failures) lines.push_back(who + (f.rfind("test ", 0) == 0 ? " " : ": ") + printable(f));
      // A failure that left no words of its own is still named.
      if (p.failed && p.failures.empty()) lines.push_back(who + ": the kit could not do its own part (see above)");
    }
  return lines;
}

std::string utc_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r() fills the caller's own struct, where gmtime() would share a static one between
  // threads.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace kit

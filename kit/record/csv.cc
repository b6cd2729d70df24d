/*
 * Builds the scoreboard and the table of test runs as strings and joins them. Each row, header or
 * data, goes through line(), which quotes fields where needed and ends the row. Callers make the
 * text readable first, so quoting deals only with the characters that CSV itself uses. The
 * scoreboard's columns depend on the record, and its header and rows must follow the same
 * conditions and order to stay aligned.
 */
#include "record/csv.h"

#include <cstdio>
#include <vector>

namespace kit {

namespace {

// A field made readable already: printable(), or shown_name() for a name.
std::string quoted(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  // A quote inside is doubled: 5" disk becomes "5"" disk".
  for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string line(const std::vector<std::string>& fields) {
  std::string s;
  for (std::size_t k = 0; k < fields.size(); ++k) s += (k ? "," : "") + quoted(fields[k]);
  return s + "\r\n";
}

std::string seconds(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// No value gives an empty field, which keeps it apart from a real 0.
std::string maybe(const std::optional<int>& v) { return v ? std::to_string(*v) : std::string(); }

std::string board(const Results& r) {
  std::vector<std::string> head = {"rank", "contestant"};
  // The contestants file's names beside the folders, where one was given.
  if (!r.people.empty()) head.insert(head.end(), {"name", "school"});
  for (const ProblemInfo& p : r.problems) head.push_back(printable(p.name));
  head.push_back("total");
  std::string out = line(head);
  for (const Standing& s : scoreboard(r)) {
    std::vector<std::string> row = {std::to_string(s.rank), shown_name(s.contestant->name)};
    // The same condition as for the header. A contestant without a person still gets two empty
    // fields, or the points would shift left under the wrong headings.
    if (!r.people.empty()) {
      const Person* who = person_of(r, s.contestant->name);
      row.push_back(who ? shown_name(who->name) : std::string());
      row.push_back(who ? shown_name(who->school) : std::string());
    }
    for (const ProblemInfo& p : r.problems) {
      std::string points;  // empty: not graded yet
      // Looked up by the unescaped name, in the header's order of problems; a graded 0 shows as
      // "0".
      for (const ProblemResult& pr : s.contestant->problems)
        if (pr.problem == p.name) points = std::to_string(pr.total);
      row.push_back(points);
    }
    row.push_back(std::to_string(s.contestant->total));
    out += line(row);
  }
  return out;
}

std::string test_rows(const Results& r) {
  // These names match the fields below by position alone, so a new column needs both.
  std::string out = line({"contestant", "problem", "test", "verdict", "points", "status", "exit_code", "signal",
                          "cpu_s", "wall_s", "peak_kib", "why"});
  for (const ContestantRecord& c : r.contestants)
    for (const ProblemResult& p : c.problems)
      for (const TestRecord& t : p.tests)
        out += line({shown_name(c.name), printable(p.problem), std::to_string(t.test), verdict_word(t.verdict),
                     std::to_string(t.points), status_word(t.status), maybe(t.exit_code), maybe(t.signal),
                     seconds(t.cpu_s), seconds(t.wall_s), std::to_string(t.peak_kib), printable(t.why)});
  return out;
}

}  // namespace

// The last scoreboard row already ends its line, so this CR LF makes the empty one.
std::string to_csv(const Results& r) { return board(r) + "\r\n" + test_rows(r); }

}  // namespace kit

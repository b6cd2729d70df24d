/*
 * Turns the textual settings of a tree of test groups into rules, then judges the tree into one
 * verdict and score. Rules flow downwards: inherit copies the parent's rules and lays a group's
 * own settings over them. Judging then walks depth first, calls the caller's run function for each
 * test reached, and folds the results upwards by each group's own rules. A false return with an
 * error text means bad settings or a malformed tree, while a judging failure travels as the
 * verdict JE with a true return.
 */
#include "judge/group_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace kit::icpc {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// All of `s` as a finite number.
bool finite_number(const std::string& s, double& out) {
  // Without this test an empty string would pass as 0, since strtod stops at its start, which is
  // also its end.
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Trailing text such as "5x" leaves the end pointer short; "nan", "inf" and an overflow such as
  // "1e999" parse fully but are not finite.
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// One end of a range: a finite number, or inf, +inf, -inf.
bool range_end(const std::string& s, double& out) {
  // The infinities are matched by spelling because finite_number refuses them.
  if (s == "inf" || s == "+inf") {
    out = kInf;
  } else if (s == "-inf") {
    out = -kInf;
  } else {
    return finite_number(s, out);
  }
  return true;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// One grader flag into `r`; false for a word that is none.
bool grader_flag(const std::string& w, GroupRules& r) {
  // Flags are applied in order, so of two that set the same rule the later wins: "min max" ends as
  // Max.
  if (w == "worst_error" || w == "no_errors") {
    r.verdict_rule = VerdictRule::WorstError;
  } else if (w == "first_error") {
    r.verdict_rule = VerdictRule::FirstError;
  } else if (w == "always_accept") {
    r.verdict_rule = VerdictRule::AlwaysAccept;
  } else if (w == "sum" || w == "avg" || w == "min" || w == "max") {
    r.score_rule = w == "sum"   ? ScoreRule::Sum
                   : w == "avg" ? ScoreRule::Avg
                   : w == "min" ? ScoreRule::Min
                                : ScoreRule::Max;
  } else if (w == "ignore_sample") {
    r.ignore_sample = true;
  } else if (w == "accept_if_any_accepted") {
    r.accept_if_any_accepted = true;
  } else {
    return false;
  }
  return true;
}

// A group's own grader_flags, which replace all the flags it would inherit.
bool grader_flags(const std::string& text, GroupRules& r, std::string& error) {
  // Start again from the root defaults, so a parent's "first_error min" under a group's own "max"
  // leaves Max with the default verdict rule. An empty text resets all four rules too.
  const GroupRules fresh = root_rules();
  r.grader_flags = text;
  r.verdict_rule = fresh.verdict_rule;
  r.score_rule = fresh.score_rule;
  r.ignore_sample = fresh.ignore_sample;
  r.accept_if_any_accepted = fresh.accept_if_any_accepted;
  for (const std::string& w : words(text)) {
    if (!grader_flag(w, r)) {
      error = "grader_flags: '" + w + "' is not a flag of the default grader";
      return false;
    }
  }
  return true;
}

bool read_range(const std::string& text, GroupRules& r, std::string& error) {
  const std::vector<std::string> w = words(text);
  // Equal ends are accepted. The ends are written before they are compared, which does no harm
  // because inherit works on a copy and drops it on failure.
  if (w.size() != 2 || !range_end(w[0], r.range_lo) || !range_end(w[1], r.range_hi) || r.range_lo > r.range_hi) {
    error = "range: '" + text + "' is not two numbers, the lower first";
    return false;
  }
  return true;
}

bool read_score(const char* key, const std::string& text, double& out, std::string& error) {
  if (finite_number(text, out)) return true;
  error = std::string(key) + ": '" + text + "' is not a number";
  return false;
}

bool read_on_reject(const std::string& text, GroupRules& r, std::string& error) {
  if (text != "break" && text != "continue") {
    error = "on_reject: '" + text + "' is neither break nor continue";
    return false;
  }
  r.stop_on_reject = text == "break";
  return true;
}

// ignore_sample where it means something: at the root, with every child judged.
bool check_ignore_sample(const RawTestData& own, const GroupRules& r, bool root, std::string& error) {
  if (!r.ignore_sample) return true;
  // Only a group's own flags are refused here: one that merely inherits ignore_sample from the
  // root passes, and Judge::group applies the flag at the root alone.
  if (!root && own.grader_flags) {
    error = "grader_flags: ignore_sample is for data/ alone, not a group below it";
    return false;
  }
  if (root && r.stop_on_reject) {
    error = "grader_flags: ignore_sample needs on_reject: continue (with break a failed sample stops the rest)";
    return false;
  }
  return true;
}

int severity(Verdict v) {
  // Worst first: a judge error, then a crash, memory, time, output size, a wrong answer.
  switch (v) {
    case Verdict::JE: return 6;
    case Verdict::RTE: return 5;
    case Verdict::MLE: return 4;
    case Verdict::TLE: return 3;
    case Verdict::OLE: return 2;
    case Verdict::WA: return 1;
    case Verdict::AC: break;
  }
  return 0;
}

Verdict group_verdict(const std::vector<Scored>& results, const GroupRules& r) {
  const bool any_accepted =
      std::any_of(results.begin(), results.end(), [](const Scored& s) { return s.verdict == Verdict::AC; });
  // A JE among the results has already been dealt with in Judge::group, so neither rule here can
  // hide one. No results at all give AC.
  if (r.verdict_rule == VerdictRule::AlwaysAccept || (r.accept_if_any_accepted && any_accepted)) return Verdict::AC;
  Verdict out = Verdict::AC;
  for (const Scored& s : results) {
    // First means first in judging order: TLE then RTE gives TLE here, but RTE under WorstError.
    if (r.verdict_rule == VerdictRule::FirstError && s.verdict != Verdict::AC) return s.verdict;
    if (severity(s.verdict) > severity(out)) out = s.verdict;
  }
  return out;
}

double group_score(const std::vector<Scored>& results, const GroupRules& r) {
  // With no results Min and Max would return the infinities they start from, and Avg would divide
  // zero by zero.
  if (results.empty()) return 0;
  double sum = 0, lo = kInf, hi = -kInf;
  for (const Scored& s : results) {
    sum += s.score;
    lo = std::min(lo, s.score);
    hi = std::max(hi, s.score);
  }
  switch (r.score_rule) {
    // The average is over the children judged, not all in the group: after a break on 10, 0 out of
    // four children it is 5.
    case ScoreRule::Avg: return sum / static_cast<double>(results.size());
    case ScoreRule::Min: return lo;
    case ScoreRule::Max: return hi;
    case ScoreRule::Sum: break;
  }
  return sum;
}

std::string number_text(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// The judging of one tree: the run of tests and the first fault of the tree itself.
class Judge {
 public:
  Judge(const std::function<TestOutcome(int)>& run, std::string& error) : run_(run), error_(error) {}

  // False means the tree itself is at fault and ends the whole walk. The rules passed in are those
  // of the enclosing group and serve a test; a group uses the rules in its own node.
  bool node(const Node& n, const GroupRules& rules, bool root, Scored& out) {
    if (n.group) return group(n, root, out);
    if (n.test < 0) {
      error_ = "test " + n.name + " has no test to run";
      return false;
    }
    const TestOutcome t = run_(n.test);
    const bool ok = t.verdict == Verdict::AC;
    // A score from the run counts only with AC, accept_score standing in when there is none; any
    // other verdict takes reject_score.
    out = {t.verdict, ok ? t.score.value_or(rules.accept_score) : rules.reject_score, ""};
    return true;
  }

 private:
  // Held by reference, so the function and the error string must outlive the Judge.
  const std::function<TestOutcome(int)>& run_;
  std::string& error_;

  bool children(const Node& g, std::vector<Scored>& results) {
    for (const Node& c : g.children) {
      Scored r{Verdict::AC, 0, ""};
      if (!node(c, g.rules, false, r)) return false;
      // Stored before the break, so the rejected child still counts in the group's verdict and
      // score.
      results.push_back(r);
      if (r.verdict != Verdict::AC && g.rules.stop_on_reject) break;
    }
    return true;
  }

  bool group(const Node& g, bool root, Scored& out) {
    std::vector<Scored> results;
    if (!children(g, results)) return false;
    // One JE makes the whole group JE with score 0, and so each group above it, whatever their
    // flags. This comes before samples are dropped, so a JE there counts too.
    const auto je =
        std::find_if(results.begin(), results.end(), [](const Scored& s) { return s.verdict == Verdict::JE; });
    if (je != results.end()) {
      out = {Verdict::JE, 0, je->why};
      return true;
    }
    // Of two results only the last stays, so 5 then 80 scores 80; a lone result is kept. This
    // relies on the sample group coming first among the children.
    if (root && g.rules.ignore_sample && !results.empty() && results.size() <= 2)
      results.erase(results.begin(), results.end() - 1);
    out = {group_verdict(results, g.rules), group_score(results, g.rules), ""};
    // Both ends belong to the range: with "0 25", 25 stands, while a sum of 30 becomes JE with
    // score 0 and a reason.
    if (out.score < g.rules.range_lo || out.score > g.rules.range_hi) {
      out = {Verdict::JE, 0,
             "group " + (g.name.empty() ? std::string("data") : g.name) + " scored " + number_text(out.score) +
                 ", outside its range " + number_text(g.rules.range_lo) + " " + number_text(g.rules.range_hi)};
    }
    return true;
  }
};

}  // namespace

const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::AC: return "AC";
    case Verdict::WA: return "WA";
    case Verdict::TLE: return "TLE";
    case Verdict::RTE: return "RTE";
    case Verdict::MLE: return "MLE";
    case Verdict::OLE: return "OLE";
    case Verdict::JE: break;
  }
  return "JE";
}

// The range starts unbounded, so no score falls outside it until a group sets its own.
GroupRules root_rules() {
  GroupRules r;
  r.range_lo = -kInf;
  r.range_hi = kInf;
  return r;
}

// Settings that are absent keep the parent's value. The ignore_sample check comes last because it
// needs both on_reject and the flags as finally settled; `out` is written only on success.
bool inherit(const GroupRules& parent, const RawTestData& own, GroupRules& out, std::string& error, bool root) {
  GroupRules r = parent;
  if (own.on_reject && !read_on_reject(*own.on_reject, r, error)) return false;
  if (own.accept_score && !read_score("accept_score", *own.accept_score, r.accept_score, error)) return false;
  if (own.reject_score && !read_score("reject_score", *own.reject_score, r.reject_score, error)) return false;
  if (own.range && !read_range(*own.range, r, error)) return false;
  if (own.grader_flags && !grader_flags(*own.grader_flags, r, error)) return false;
  if (own.input_validator_flags) r.input_validator_flags = *own.input_validator_flags;
  if (own.output_validator_flags) r.output_validator_flags = *own.output_validator_flags;
  if (!check_ignore_sample(own, r, root, error)) return false;
  out = r;
  return true;
}

bool judge_tree(const Node& root, const std::function<TestOutcome(int)>& run, Scored& out, std::string& error) {
  if (!root.group) {
    error = "the root of the tests is not a group";
    return false;
  }
  // On false `out` is left as the caller had it and `error` holds the reason.
  return Judge(run, error).node(root, root.rules, true, out);
}

std::optional<double> full_score(const GroupRules& root, bool objective_min) {
  // The best score is the end of the root's range that the objective aims for: "0 100" gives 100,
  // or 0 when minimising. An infinite end gives no full score.
  const double v = objective_min ? root.range_lo : root.range_hi;
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace kit::icpc

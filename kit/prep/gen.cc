/*
 * Reads test plans and makes inputs from them, using the families that the problem catalogue
 * lists. A plan's text goes through parse_plans, which has complete check each plan and fill in
 * its defaults; generate then draws the input from the seed and test number and validates it
 * before giving it back. A family that does not exist, a bad parameter or an input outside the
 * domain comes back as false with a message. Nothing is kept between calls.
 */
#include "prep/gen.h"

#include <algorithm>

#include "kitio_printable.h"
#include "problems/problems.h"

namespace prep {
namespace {

using kit::problems::Problem;

std::string str(long long v) { return std::to_string(v); }

// The problem's family `name`; nullptr when it has none of that name.
const Family* find_family(const std::string& problem, const std::string& name) {
  // An unknown problem and one without families both end as nullptr, which callers report as a
  // missing family.
  const Problem* p = kit::problems::find(problem);
  if (!p || !p->families) return nullptr;
  for (const Family& f : *p->families)
    if (name == f.name) return &f;
  return nullptr;
}

// Takes at most 12 characters, the minus sign included, so stoll cannot overflow or throw. An
// empty text, a lone "-" and "+5" are refused, and `v` is then left as it was.
bool whole_number(const std::string& s, long long& v) {
  std::size_t d = !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() == d || s.size() > 12 || s.find_first_not_of("0123456789", d) != std::string::npos) return false;
  v = std::stoll(s);
  return true;
}

}  // namespace

// A known problem without a generator also gives nullptr, so a non-null result means that its
// families can be used.
const ProblemFiles* problem_files(const std::string& name) {
  const Problem* p = kit::problems::find(name);
  return p && kit::problems::has_generator(*p) ? p : nullptr;
}

bool has_validator(const std::string& problem) {
  const Problem* p = kit::problems::find(problem);
  return p && kit::problems::has_validator(*p);
}

std::vector<Violation> validate(const std::string& problem, const std::string& bytes, const std::string& file_name) {
  return kit::problems::find(problem)->validate(bytes, file_name);
}

std::string to_string(const Plan& s) {
  // A plan may come from a manifest, which anyone may have written: its names are shown
  // printable, as every byte the kit did not make itself.
  std::string t = kitio::printable(s.family);
  for (const auto& [k, v] : s.params) t += ":" + kitio::printable(k) + "=" + str(v);
  return t;
}

// Rebuilds the parameters in the family's order. With n (default 10) and k (default 3), a plan
// that gives just k=7 becomes n=10, k=7. Range limits are inclusive and are checked on the given
// values, not on the defaults.
bool complete(const std::string& problem, Plan& s, std::string& error) {
  const Family* f = find_family(problem, s.family);
  if (!f) {
    error = "no family \"" + kitio::printable(s.family) + "\" for " + problem;
    return false;
  }
  Params given;
  for (const auto& kv : s.params) {
    const std::string& k = kv.first;
    const long long v = kv.second;
    auto def = std::find_if(f->params.begin(), f->params.end(), [&](const ParamDef& d) { return k == d.name; });
    if (def == f->params.end()) {
      error = s.family + " has no parameter " + kitio::printable(k);
      return false;
    }
    if (v < def->lo || v > def->hi) {
      error = s.family + ": " + k + " is " + str(v) + "; it must lie in " + str(def->lo) + ".." + str(def->hi);
      return false;
    }
    // emplace does not replace a key that is there already, so its false result reveals a repeated
    // parameter.
    if (!given.emplace(k, v).second) {
      error = s.family + ": " + k + " is given twice";
      return false;
    }
  }
  // Cleared only after each given parameter has passed, so a refused plan keeps the parameters it
  // came with.
  s.params.clear();
  for (const ParamDef& d : f->params) s.params.emplace_back(d.name, given.count(d.name) ? given[d.name] : d.def);
  return true;
}

// An empty text or a trailing comma still gives one more plan, with an empty family name that
// complete looks up like any other. On failure `out` keeps the plans read so far, so use it only
// when the result is true.
bool parse_plans(const std::string& problem, const std::string& text, std::vector<Plan>& out, std::string& error) {
  out.clear();
  std::size_t at = 0;
  while (true) {
    std::size_t comma = text.find(',', at);
    std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    Plan s;
    std::size_t colon = one.find(':');
    s.family = one.substr(0, colon);
    while (colon != std::string::npos) {
      std::size_t next = one.find(':', colon + 1);
      std::string kv = one.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
      std::size_t eq = kv.find('=');
      long long v = 0;
      // The key ends at the first "=", so "n=1=2" leaves "1=2" as the value, which whole_number
      // refuses; eq == 0 is an empty key.
      if (eq == std::string::npos || eq == 0 || !whole_number(kv.substr(eq + 1), v)) {
        // A plan is pushed only when complete, so out.size() is still the number of the test being
        // read.
        error = "'" + kv + "' in test " + str(static_cast<long long>(out.size())) + " is not KEY=NUMBER";
        return false;
      }
      s.params.emplace_back(kv.substr(0, eq), v);
      colon = next;
    }
    if (!complete(problem, s, error)) {
      error = "test " + str(static_cast<long long>(out.size())) + ": " + error;
      return false;
    }
    out.push_back(s);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Ten is the limit because test folders have one-digit names; number_of takes a longer name for
  // no test.
  if (out.size() > 10) {
    error = "at most 10 tests (folders 0 to 9); the plan gives " + str(static_cast<long long>(out.size()));
    return false;
  }
  return true;
}

std::vector<Plan> default_plans(const std::string& problem) {
  std::vector<Plan> out;
  std::string error;
  if (const ProblemFiles* p = problem_files(problem)) parse_plans(problem, p->default_plans, out, error);
  return out;
}

// Each family takes two lines: its name and defaults in the syntax parse_plans reads, then its
// description, indented.
std::string families_help(const std::string& problem) {
  std::string s;
  const ProblemFiles* p = problem_files(problem);
  if (!p) return s;
  for (const Family& f : *p->families) {
    s += "  " + std::string(f.name);
    for (const ParamDef& d : f.params) s += ":" + std::string(d.name) + "=" + str(d.def);
    s += "\n      " + std::string(f.what) + "\n";
  }
  return s;
}

bool generate(const std::string& problem, const Plan& plan, std::uint64_t seed, int test, std::string& input,
              std::string& error) {
  const Family* f = find_family(problem, plan.family);
  if (!f) {
    error = "no family \"" + kitio::printable(plan.family) + "\" for " + problem;
    return false;
  }
  // Defaults are not filled in here and ranges are not checked: a plan that has not been through
  // complete fails below if it lacks a parameter.
  Params p;
  for (const auto& [k, v] : plan.params) p[k] = v;
  for (const ParamDef& d : f->params)
    if (!p.count(d.name)) {
      error = plan.family + ": parameter " + d.name + " is missing";
      return false;
    }
  // The test number goes into the generator with the seed, so a test's input does not depend on
  // which other tests are made or in what order.
  Rng rng(seed, static_cast<std::uint64_t>(test));
  try {
    // A family marked redraw gets up to 1000 tries, any other one. The generator is not reset
    // between tries, so each draw goes on from the last, and the same seed still ends at the same
    // input.
    for (int tries = 0; tries < (f->redraw ? 1000 : 1); ++tries) {
      input = f->make(p, rng);
      const Problem& files = *kit::problems::find(problem);
      std::vector<Violation> v = files.validate(input, files.input);
      if (v.empty()) return true;
      // Each failed try overwrites the message, so the last one is what a redraw family reports.
      // `input` then still holds the rejected bytes.
      error = to_string(plan) + " made an input outside the domain: " + format(v[0]);
    }
    if (f->redraw) error = to_string(plan) + ": 1000 draws made no valid input; the last: " + error;
  } catch (const Refused& e) {
    // A Refused exception ends the attempt at once, even when tries remain.
    error = to_string(plan) + ": " + e.what();
  }
  return false;
}

}  // namespace prep

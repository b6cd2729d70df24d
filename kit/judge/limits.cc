#include "judge/limits.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/problem_file.h"
#include "kitio.h"

namespace kit {

using kitio::printable;

namespace {

// Plain decimal: digits, then at most one point with digits after it. No sign, exponent,
// hexadecimal or blank, which strtod would take and a person would not mean.
bool plain_decimal(const std::string& s) {
  const std::size_t point = s.find('.');
  const std::string whole = s.substr(0, point), fraction = point == std::string::npos ? "1" : s.substr(point + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 12 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  return digits(whole) && digits(fraction);
}

// A number of `rule` from `value`, or false when it is not one.
bool value_of(const LimitRule& rule, const std::string& value, double& v) {
  return number(value, rule.lo, rule.hi, v) && (!rule.whole || v == std::floor(v));
}

}  // namespace

bool number(const std::string& s, double lo, double hi, double& out) {
  if (!plain_decimal(s)) return false;
  const double v = std::strtod(s.c_str(), nullptr);
  if (!(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

const std::vector<LimitRule>& limit_rules() {
  // Memory and output sizes are whole MiB, as the sandbox counts them: a fraction would be
  // dropped, and 0.5 would become 0, which is no memory limit at all. The upper ends are
  // what one run of a contest may sanely have, not what a number can hold.
  static const std::vector<LimitRule> rules = {
      {"time", "seconds from 0.01 to 3600", 0.01, 3600, false, [](Limits& l, double v) { l.cpu_s = v; }},
      {"wall", "seconds from 0.01 to 36000", 0.01, 36000, false, [](Limits& l, double v) { l.wall_s = v; }},
      {"memory", "whole MiB from 1 to 65536, or 0 for no limit", 0, 65536, true,
       [](Limits& l, double v) { l.memory_mib = static_cast<long>(v); }},
      {"output-size", "whole MiB from 1 to 4096", 1, 4096, true,
       [](Limits& l, double v) { l.output_mib = static_cast<long>(v); }},
      {"processes", "a whole number from 1 to 4096", 1, 4096, true,
       [](Limits& l, double v) { l.processes = static_cast<int>(v); }},
  };
  return rules;
}

const LimitRule* find_limit(const std::string& name) {
  for (const LimitRule& rule : limit_rules())
    if (name == rule.name) return &rule;
  return nullptr;
}

bool set_limit(const std::string& name, const std::string& value, Limits& l, std::string& error) {
  const LimitRule* rule = find_limit(name);
  if (!rule) {
    std::string names;
    for (const LimitRule& r : limit_rules()) names += (names.empty() ? "" : ", ") + std::string(r.name);
    return error = "no limit " + printable(name) + " (" + names + ")", false;
  }
  double v = 0;
  if (!value_of(*rule, value, v)) return error = name + " takes " + rule->takes, false;
  rule->set(l, v);
  return true;
}

namespace {

// One line of a limits file, "NAME VALUE" with blanks or tabs around and between; a line of
// blanks or one starting with '#' sets nothing. `given` holds the line each name was set on.
bool limits_line(std::string line, int n, std::map<std::string, int>& given, Limits& l, std::string& why) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find('\0') != std::string::npos) return why = "a NUL byte", false;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return true;
  const std::size_t gap = std::min(line.find_first_of(" \t", start), line.size());
  const std::string key = line.substr(start, gap - start);
  const std::size_t vs = std::min(line.find_first_not_of(" \t", gap), line.size());
  const std::size_t ve = line.find_last_not_of(" \t");
  const std::string value = vs <= ve && vs < line.size() ? line.substr(vs, ve - vs + 1) : "";
  if (find_limit(key) && given.count(key))
    return why = key + " is given twice, first on line " + std::to_string(given[key]), false;
  given[key] = n;
  return set_limit(key, value, l, why);
}

}  // namespace

bool read_limits(const std::string& path, Limits& l, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::string text, why;
  if (!problem_file::read_path(path, problem_file::Kind::limits, text, why))
    return error = printable(path) + ": " + why + "; a limits file is a regular file of the problem's own", false;
  std::map<std::string, int> given;
  int n = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (!limits_line(text.substr(at, end - at), ++n, given, l, why))
      return error = printable(path) + ":" + std::to_string(n) + ": " + printable(why), false;
    at = end + 1;
  }
  return true;
}

}  // namespace kit

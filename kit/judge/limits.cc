#include "judge/limits.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kit {

namespace {

// A number of `rule` from `value`, or false when it is not one.
bool value_of(const LimitRule& rule, const std::string& value, double& v) {
  return number(value, rule.lo, rule.hi, v) && (!rule.whole || v == static_cast<int>(v));
}

}  // namespace

bool number(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || errno || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

const std::vector<LimitRule>& limit_rules() {
  // Memory and output sizes are whole MiB: a fraction is dropped, as the sandbox counts them.
  static const std::vector<LimitRule> rules = {
      {"time", "seconds from 0.01 to 3600", 0.01, 3600, false, [](Limits& l, double v) { l.cpu_s = v; }},
      {"wall", "seconds from 0.01 to 36000", 0.01, 36000, false, [](Limits& l, double v) { l.wall_s = v; }},
      {"memory", "MiB from 0 (no limit) to 1048576", 0, 1 << 20, false,
       [](Limits& l, double v) { l.memory_mib = static_cast<long>(v); }},
      {"output-size", "MiB from 1 to 1048576", 1, 1 << 20, false,
       [](Limits& l, double v) { l.output_mib = static_cast<long>(v); }},
      {"processes", "a whole number", 1, 100000, true, [](Limits& l, double v) { l.processes = static_cast<int>(v); }},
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
    return error = "no limit " + name + " (" + names + ")", false;
  }
  double v = 0;
  if (!value_of(*rule, value, v)) return error = name + " takes " + rule->takes, false;
  rule->set(l, v);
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

}  // namespace kit

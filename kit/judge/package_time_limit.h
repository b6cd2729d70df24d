// The time limit of a problem package that does not fix one, from how long its accepted (and
// its too slow) submissions take: the legacy rule or the 2023-07 one, as the package's format
// version says.
#pragma once

#include <optional>
#include <string>

namespace kit::icpc {

// What the rule needs. Times in seconds of CPU; `slowest_accepted` is the largest time of any
// accepted submission on any test, `fastest_too_slow` the smallest time of any submission
// meant to exceed the limit (none: no upper bound).
struct TimeLimitInputs {
  bool v2023 = false;             // problem_format_version 2023-07 (or its drafts), else legacy
  double slowest_accepted = 0;
  std::optional<double> fastest_too_slow;
  double time_multiplier = 5;     // legacy limits.time_multiplier
  double ac_to_time_limit = 2;    // 2023-07 limits.time_multipliers.ac_to_time_limit
  double time_limit_to_tle = 1.5; // 2023-07 limits.time_multipliers.time_limit_to_tle
  double time_resolution = 1;     // 2023-07 limits.time_resolution
  std::optional<double> time_limit;  // 2023-07 limits.time_limit, which wins when given
};

// The time limit in seconds, into `seconds`:
// - legacy: the slowest accepted time times time_multiplier, rounded up to whole seconds (at
//   least 1); fastest_too_slow plays no part;
// - 2023-07: a given time_limit; else the least positive multiple of time_resolution that is at
//   least slowest_accepted * ac_to_time_limit and at most fastest_too_slow / time_limit_to_tle.
// A product a hair above a whole step (1.05 * 2 / 0.3 in binary) counts as the step. False, with
// `error`, when no multiple fits between the two bounds, or a multiplier or the resolution is
// not above 0.
bool package_time_limit(const TimeLimitInputs& in, double& seconds, std::string& error);

}  // namespace kit::icpc

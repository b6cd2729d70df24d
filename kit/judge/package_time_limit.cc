#include "judge/package_time_limit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kit::icpc {

namespace {

// Measured times carry milliseconds at best: a product within this of a step is on it.
constexpr double kSlack = 1e-9;

// The least whole number of `step`s, at least one, that reach `at_least`.
double steps_up(double at_least, double step) { return std::max(1.0, std::ceil(at_least / step - kSlack)) * step; }

std::string seconds_text(double v) {
  std::ostringstream o;
  o << v << " s";
  return o.str();
}

}  // namespace

bool package_time_limit(const TimeLimitInputs& in, double& seconds, std::string& error) {
  if (in.v2023 && in.time_limit) {
    seconds = *in.time_limit;
    return true;
  }
  const double multiplier = in.v2023 ? in.ac_to_time_limit : in.time_multiplier;
  const double step = in.v2023 ? in.time_resolution : 1;
  if (!(multiplier > 0) || !(step > 0) || (in.v2023 && !(in.time_limit_to_tle > 0))) {
    error = "time multipliers and time_resolution must be above 0";
    return false;
  }
  const double tl = steps_up(in.slowest_accepted * multiplier, step);
  if (in.v2023 && in.fastest_too_slow && tl > *in.fastest_too_slow / in.time_limit_to_tle + kSlack) {
    error = "no time limit fits: the accepted submissions need " + seconds_text(tl) +
            ", and the fastest too slow one (" + seconds_text(*in.fastest_too_slow) + ") allows at most " +
            seconds_text(*in.fastest_too_slow / in.time_limit_to_tle);
    return false;
  }
  seconds = tl;
  return true;
}

}  // namespace kit::icpc

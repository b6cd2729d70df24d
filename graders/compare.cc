#include "compare.h"

#include <utility>
#include <vector>

namespace grader {

bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output) {
  // Full 32-bit values: a wrong 257 must not pass for a verdict of 1.
  int32_t lead_ref = number(reference);
  next_line(reference);
  int32_t lead_out = number(output);
  next_line(output);
  if (lead_ref != lead_out) return false;

  // Every reference pair is read, however many there are (the solver can write 3245).
  using Pair = std::pair<int32_t, int32_t>;
  std::vector<Pair> ref;
  while (!at_end(reference)) {
    int32_t first = number(reference);
    int32_t second = number(reference);
    next_line(reference);
    ref.emplace_back(first, second);
  }
  // The output is read one pair past the reference at most: that surplus pair is read
  // (a bad token in it still stops the run) but only to say the output is too long.
  std::vector<Pair> out;
  while (!at_end(output)) {
    int32_t first = number(output);
    int32_t second = number(output);
    next_line(output);
    if (out.size() == ref.size()) return false;
    out.emplace_back(first, second);
  }
  // Pairs missing at the end of the output count as (0, 0).
  for (std::size_t i = 0; i < ref.size(); ++i)
    if (ref[i] != (i < out.size() ? out[i] : Pair(0, 0))) return false;
  return true;
}

bool compare_titra(kitio::Scanner& reference, kitio::Scanner& output) {
  int32_t want = number(reference);
  next_line(reference);
  int32_t got = number(output);
  next_line(output);
  return want == got;
}

}  // namespace grader

#include "compare.h"

#include <vector>

namespace grader {

namespace {

struct Number {
  int32_t value;
  long line, offset;
};

Number read(kitio::Scanner& in) {
  Number n{number(in), in.token_line(), in.token_offset()};
  return n;
}

struct Pair {
  Number first, second;
};

Pair read_pair(kitio::Scanner& in) {
  Number first = read(in);
  Number second = read(in);
  next_line(in);
  return {first, second};
}

std::string at(const Number& n) { return "line " + std::to_string(n.line) + ", byte " + std::to_string(n.offset); }

// The pairs of one file: their values, and where each stands only when someone asks why, so
// that a long answer costs 8 bytes a pair.
struct Pairs {
  std::vector<std::pair<int32_t, int32_t>> values;
  std::vector<Number> where;

  void add(const Pair& p, bool keep_where) {
    values.emplace_back(p.first.value, p.second.value);
    if (keep_where) where.push_back(p.first);
  }
  std::string shown(std::size_t i) const {
    return "(" + std::to_string(values[i].first) + ", " + std::to_string(values[i].second) + ") at " + at(where[i]);
  }
};

std::string shown(const Pair& p) {
  return "(" + std::to_string(p.first.value) + ", " + std::to_string(p.second.value) + ") at " + at(p.first);
}

std::string end_of(const kitio::Scanner& in) {
  return "line " + std::to_string(in.line()) + ", byte " + std::to_string(in.offset());
}

bool differ(std::string* why, const Number& ref, const Number& out, const char* what) {
  if (why)
    *why = std::string(what) + " differ: the reference has " + std::to_string(ref.value) + " (" + at(ref) +
           "), the output has " + std::to_string(out.value) + " (" + at(out) + ")";
  return false;
}

}  // namespace

bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output, std::string* why) {
  // Full 32-bit values: a wrong 257 must not pass for a verdict of 1.
  Number lead_ref = read(reference);
  next_line(reference);
  Number lead_out = read(output);
  next_line(output);
  if (lead_ref.value != lead_out.value) return differ(why, lead_ref, lead_out, "the leading numbers");

  // Every reference pair is read, however many there are (the solver can write 3245).
  Pairs ref, out;
  while (!at_end(reference)) ref.add(read_pair(reference), why);
  // The output is read one pair past the reference at most: that surplus pair is read
  // (a bad token in it still stops the run) but only to say the output is too long.
  while (!at_end(output)) {
    Pair p = read_pair(output);
    if (out.values.size() == ref.values.size()) {
      if (why)
        *why = "pair " + std::to_string(out.values.size() + 1) + " is extra: the output has " + shown(p) +
               "; the reference has " + std::to_string(ref.values.size()) + " pairs and ends at " + end_of(reference);
      return false;
    }
    out.add(p, why);
  }
  // Pairs missing at the end of the output count as (0, 0).
  for (std::size_t i = 0; i < ref.values.size(); ++i) {
    if (i >= out.values.size()) {
      if (ref.values[i] == std::pair<int32_t, int32_t>(0, 0)) continue;
      if (why)
        *why = "pair " + std::to_string(i + 1) + " is missing: the reference has " + ref.shown(i) +
               "; the output ends at " + end_of(output);
      return false;
    }
    if (ref.values[i] != out.values[i]) {
      if (why)
        *why = "pair " + std::to_string(i + 1) + " differs: the reference has " + ref.shown(i) +
               "; the output has " + out.shown(i);
      return false;
    }
  }
  return true;
}

bool compare_titra(kitio::Scanner& reference, kitio::Scanner& output, std::string* why) {
  Number want = read(reference);
  next_line(reference);
  Number got = read(output);
  next_line(output);
  return want.value == got.value || differ(why, want, got, "the numbers");
}

}  // namespace grader

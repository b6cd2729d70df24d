#include "compare.h"

#include <algorithm>
#include <vector>

namespace grader {

namespace {

struct Number {
  int32_t value;
  long line, column;
};

Number read(kitio::Scanner& in) {
  Number n{number(in), in.token_line(), in.token_column()};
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

std::string at(const Number& n) { return "line " + std::to_string(n.line) + ", column " + std::to_string(n.column); }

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
  return "line " + std::to_string(in.line()) + ", column " + std::to_string(in.column());
}

bool differ(std::string* why, const Number& ref, const Number& out, const char* what) {
  if (why)
    *why = std::string(what) + " differ: the reference has " + std::to_string(ref.value) + " (" + at(ref) +
           "), the output has " + std::to_string(out.value) + " (" + at(out) + ")";
  return false;
}

// A contestant's token as plain text, quoted. A token holds no byte up to 0x20, so the
// platform's rule is the whole of it.
std::string shown_token(const std::string& t) { return "\"" + kitio::printable(t) + "\""; }

[[noreturn]] void broken_reference(std::string* why, const std::string& text) {
  if (why) *why = text;
  throw Stop{kitio::err_bad_number, Step::compare, true};
}

// The first number of an answer, which every answer has. A file that holds none (empty, or
// only blanks and line ends before its end or a 0x1A) would read as 0: a reference without
// one is a broken test, and an output without one is no answer, whatever the reference.
Number first_of_reference(kitio::Scanner& reference, std::string* why) {
  Number n = read(reference);
  if (reference.token().empty()) broken_reference(why, "the reference has no number: it ends at " + end_of(reference));
  return n;
}

bool no_number_in_output(std::string* why, const kitio::Scanner& output) {
  if (why) *why = "the output has no number: it ends at " + end_of(output);
  return false;
}

// A number written in decimal: an optional sign, digits, and a fraction after a point
// ("12", "-0.250", "12.", ".5"); no exponent, no hexadecimal.
struct Decimal {
  bool negative = false;
  std::string whole, frac;
};

bool parse_decimal(const std::string& t, Decimal& d) {
  auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.negative = t[i++] == '-';
  for (; digit(i); ++i) d.whole += t[i];
  if (i < t.size() && t[i] == '.')
    for (++i; digit(i); ++i) d.frac += t[i];
  return i == t.size() && !(d.whole.empty() && d.frac.empty());
}

// The value's magnitude in units of 10^-places, as `width` decimal digits.
std::string scaled(const Decimal& d, std::size_t width, std::size_t places) {
  std::string s = d.whole + d.frac + std::string(places - d.frac.size(), '0');
  return std::string(width - s.size(), '0') + s;
}

// Sums and differences of digit strings of one width; `a` >= `b` for the difference.
std::string digits_add(const std::string& a, const std::string& b) {
  std::string r(a.size(), '0');
  int carry = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    int s = (a[i] - '0') + (b[i] - '0') + carry;
    r[i] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  return r;
}

std::string digits_sub(const std::string& a, const std::string& b) {
  std::string r(a.size(), '0');
  int borrow = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    int s = (a[i] - '0') - (b[i] - '0') - borrow;
    borrow = s < 0;
    r[i] = static_cast<char>('0' + (s + 10) % 10);
  }
  return r;
}

// The digits of a scaled value as a decimal number with at least three decimals.
std::string as_decimal(const std::string& digits, std::size_t places) {
  std::string whole = digits.substr(0, digits.size() - places), frac = digits.substr(digits.size() - places);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (frac.size() > 3 && frac.back() == '0') frac.pop_back();
  return (whole.empty() ? "0" : whole) + "." + frac;
}

}  // namespace

bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output, std::string* why) {
  // Full 32-bit values: a wrong 257 must not pass for a verdict of 1.
  Number lead_ref = first_of_reference(reference, why);
  next_line(reference);
  Number lead_out = read(output);
  if (output.token().empty()) return no_number_in_output(why, output);
  next_line(output);
  if (lead_ref.value != lead_out.value) return differ(why, lead_ref, lead_out, "the leading numbers");

  // Every reference pair is read, however many there are (the solver can write 3245).
  Pairs ref, out;
  // Blanks and empty lines after the last pair are no pair, in either file: a program that
  // ends its answer with one more line end is not wrong for it.
  while (!only_blanks_left(reference)) ref.add(read_pair(reference), why);
  // The output is read one pair past the reference at most: that surplus pair is read
  // (a bad token in it still stops the run) but only to say the output is too long.
  while (!only_blanks_left(output)) {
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
  Number want = first_of_reference(reference, why);
  next_line(reference);
  Number got = read(output);
  if (output.token().empty()) return no_number_in_output(why, output);
  next_line(output);
  return want.value == got.value || differ(why, want, got, "the numbers");
}

bool compare_meetgrid(kitio::Scanner& reference, kitio::Scanner& output, std::string* why) {
  static const char* const names[3] = {"step count", "row", "column"};
  // The three numbers go anywhere: blanks and line ends between them are free.
  Number want[3];
  for (int i = 0; i < 3; ++i) {
    want[i] = read(reference);
    if (reference.token().empty())
      broken_reference(why, std::string("the reference has no ") + names[i] + ": it ends at " + end_of(reference));
  }
  for (int i = 0; i < 3; ++i) {
    // A number missing at the end is no answer, not a 0: "256" is not "256 0 0".
    Number got = read(output);
    if (output.token().empty()) {
      if (why) *why = std::string("the output has no ") + names[i] + ": it ends at " + end_of(output);
      return false;
    }
    if (got.value != want[i].value) return differ(why, want[i], got, ("the " + std::string(names[i]) + "s").c_str());
  }
  return true;
}

bool compare_agrum(kitio::Scanner& reference, kitio::Scanner& output, std::string* why) {
  Decimal want, got;
  const std::string ref_token = token(reference);
  Number ref_at{0, reference.token_line(), reference.token_column()};
  if (ref_token.empty()) broken_reference(why, "the reference has no number: it ends at " + end_of(reference));
  if (!parse_decimal(ref_token, want))
    broken_reference(why, "not a decimal number in the reference: " + shown_token(ref_token) + " at " + at(ref_at));

  const std::string out_token = token(output);
  Number out_at{0, output.token_line(), output.token_column()};
  if (out_token.empty()) return no_number_in_output(why, output);
  if (!parse_decimal(out_token, got)) {
    if (why) *why = "not a decimal number in the output: " + shown_token(out_token) + " at " + at(out_at);
    return false;
  }

  // |out - ref| <= 0.001 on the digits themselves: in binary floating point 2.002 - 2.001
  // comes out a little above 0.001, and the edge would depend on the values.
  std::size_t places = std::max<std::size_t>({3, want.frac.size(), got.frac.size()});
  std::size_t width = std::max(want.whole.size(), got.whole.size()) + places + 1;
  std::string a = scaled(want, width, places), b = scaled(got, width, places);
  std::string diff = want.negative == got.negative ? (a >= b ? digits_sub(a, b) : digits_sub(b, a)) : digits_add(a, b);
  std::string limit = std::string(width - places + 2, '0') + "1" + std::string(places - 3, '0');
  if (diff <= limit) return true;
  if (why)
    *why = "the numbers differ by " + as_decimal(diff, places) + ", more than 0.001: the reference has " +
           shown_token(ref_token) + " (" + at(ref_at) + "), the output has " + shown_token(out_token) + " (" +
           at(out_at) + ")";
  return false;
}

}  // namespace grader

namespace grader {

const Grader prodpow_grader{"PRODPOW.OK", "PRODPOW.OUT", "Fisierul de iesire PRODPOW.OUT ABSENT! - 0 puncte",
                            compare_prodpow};
const Grader titra_grader{"TITRA.OK", "TITRA.OUT", "Fisierul de iesire TITRA.OUT ABSENT! - 0 puncte", compare_titra};
const Grader meetgrid_grader{"MEET.OK", "MEET.OUT", "Fisierul de iesire MEET.OUT ABSENT! - 0 puncte",
                             compare_meetgrid};
const Grader agrum_grader{"AGRUM.OK", "AGRUM.OUT", "Fisierul de iesire AGRUM.OUT ABSENT! - 0 puncte", compare_agrum};

}  // namespace grader

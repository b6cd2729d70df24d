#include "validate.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "kitio_printable.h"

namespace prep {
namespace {

struct Line {
  std::string text;  // without its line end
  long no = 0;
};

// The file as lines, and where its end stands (for "the file ends after ...").
struct Text {
  std::vector<Line> lines;
  long end_line = 1, end_column = 1;
};

struct Num {
  long column = 0;
  std::string text;
  long long value = 0;
  bool ok = false;  // a plain decimal integer
};

// The broken rules found. A file can break one on every line, so only the first ones found
// are kept and the rest counted: what is shown is bounded, not the file.
class Report {
 public:
  static constexpr std::size_t kept = 100;
  explicit Report(const std::string& file) : file_(file) {}
  void add(long line, long column, std::string message) {
    if (out.size() < kept) out.push_back({file_, line, column, std::move(message)});
    else if (more++ == 0) first_more = {file_, line, column, ""};
  }
  std::vector<Violation> out;
  long long more = 0;    // found but not kept
  Violation first_more;  // where the first of those is

 private:
  std::string file_;
};

std::string str(long long v) { return std::to_string(v); }

// A token as a message shows it: printable, and not too long to read. A backslash stays as
// it is, unlike the kit's other text: the message names the token as the setter typed it.
std::string shown(const std::string& s) {
  std::string r;
  for (char ch : s) {
    if (r.size() >= 24) return "'" + r + "...'";
    r += ch == '\\' ? std::string(1, ch) : kitio::printable(std::string(1, ch));
  }
  return "'" + r + "'";
}

// The bytes that the solvers would read differently or stop at are faults of the text itself.
Text lines_of(const std::string& bytes, Report& r) {
  Text t;
  if (bytes.empty()) {
    r.add(1, 1, "the file is empty");
    return t;
  }
  const std::size_t stop = bytes.find('\x1a');
  // The text is the bytes before the first 0x1A, read where they are.
  const std::size_t size = stop == std::string::npos ? bytes.size() : stop;
  bool first_crlf = false;
  long no = 1;
  std::size_t at = 0;
  for (; at < size; ++no) {
    std::size_t nl = bytes.find('\n', at);
    if (nl >= size) {
      t.lines.push_back({bytes.substr(at, size - at), no});
      long col = static_cast<long>(size - at) + 1;
      if (stop == std::string::npos) r.add(no, col, "the last line has no line end");
      t.end_line = no;
      t.end_column = col;
      break;
    }
    std::string raw = bytes.substr(at, nl - at);
    bool crlf = !raw.empty() && raw.back() == '\r';
    if (crlf) raw.pop_back();
    if (no == 1) first_crlf = crlf;
    else if (crlf != first_crlf)
      r.add(no, static_cast<long>(raw.size()) + 1,
            crlf ? "this line ends with CR LF, line 1 with LF alone"
                 : "this line ends with LF alone, line 1 with CR LF");
    t.lines.push_back({std::move(raw), no});
    at = nl + 1;
    t.end_line = no + 1;
    t.end_column = 1;
  }
  if (stop != std::string::npos) {
    long line = 1, col = 1;
    for (std::size_t k = 0; k < stop; ++k) {
      if (bytes[k] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    r.add(line, col, "a 0x1A byte, where the solvers stop reading; a test holds none");
    t.end_line = line;
    t.end_column = col;
  }
  return t;
}

// Whether every byte of `t` from `from` on is a decimal digit.
bool digits_from(const std::string& t, std::size_t from) {
  for (std::size_t k = from; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  return true;
}

// The numbers of a line of numbers: plain decimal integers separated by one blank, with
// nothing before the first or after the last. Every fault of form is reported; a number
// that is not plain has ok = false.
std::vector<Num> numbers(const Line& l, Report& r) {
  std::vector<Num> out;
  const std::string& s = l.text;
  out.reserve(static_cast<std::size_t>(std::count(s.begin(), s.end(), ' ')) + 1);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      std::size_t run = i;
      while (i < s.size() && s[i] == ' ') ++i;
      if (run == 0) r.add(l.no, 1, "the line begins with a blank");
      else if (i == s.size()) r.add(l.no, static_cast<long>(run) + 1, "a blank at the end of the line");
      else if (i - run > 1) r.add(l.no, static_cast<long>(run) + 2, "two blanks between numbers");
      continue;
    }
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    Num n;
    n.column = static_cast<long>(start) + 1;
    n.text = s.substr(start, i - start);
    out.push_back(n);
    Num& m = out.back();
    // The first tab, CR, VT or FF; else the first other byte that is not printable.
    std::size_t bad = std::string::npos, other = std::string::npos;
    for (std::size_t k = 0; k < m.text.size() && bad == std::string::npos; ++k) {
      unsigned char ch = static_cast<unsigned char>(m.text[k]);
      if (ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f') bad = k;
      else if ((ch < 0x20 || ch > 0x7e) && other == std::string::npos) other = k;
    }
    if (bad == std::string::npos) bad = other;
    if (bad != std::string::npos) {
      char ch = m.text[bad];
      long col = m.column + static_cast<long>(bad);
      if (ch == '\t') r.add(l.no, col, "a tab; numbers are separated by one blank");
      else if (ch == '\r') r.add(l.no, col, "a CR that is not part of a line end");
      else r.add(l.no, col, "the byte " + shown(std::string(1, ch)) + " in a line of numbers");
      continue;
    }
    const std::string& t = m.text;
    std::size_t d = t[0] == '-' ? 1 : 0;
    bool digits = d < t.size() && digits_from(t, d);
    if (t[0] == '+' && t.size() > 1 && digits_from(t, 1))
      r.add(l.no, m.column, shown(t) + " has a plus sign; a number has none");
    else if (!digits) r.add(l.no, m.column, shown(t) + " is not a decimal integer");
    else if (t == "-0") r.add(l.no, m.column, "'-0' is zero with a sign");
    else if (t.size() - d > 1 && t[d] == '0') r.add(l.no, m.column, shown(t) + " has a leading zero");
    else {
      m.ok = true;
      long long v = 0;
      for (std::size_t k = d; k < t.size(); ++k) v = std::min(v * 10 + (t[k] - '0'), 1000000000000LL);
      m.value = d ? -v : v;
    }
  }
  return out;
}

// Whether a line holds just `want` numbers; `holds` names them for the message.
bool count_is(Report& r, const Line& l, const std::vector<Num>& nums, std::size_t want, const std::string& holds) {
  if (nums.size() == want) return true;
  if (l.text.empty()) r.add(l.no, 1, "an empty line; it must hold " + holds);
  else if (nums.size() > want) r.add(l.no, nums[want].column, "a number after " + holds);
  else r.add(l.no, static_cast<long>(l.text.size()) + 1, "the line ends early; it must hold " + holds);
  return false;
}

bool in_range(Report& r, const Line& l, const Num& n, const std::string& what, long long lo, long long hi) {
  if (!n.ok) return false;
  if (n.value >= lo && n.value <= hi) return true;
  r.add(l.no, n.column, what + " is " + n.text + "; it must lie in " + str(lo) + ".." + str(hi));
  return false;
}

// ---- prodpow ----------------------------------------------------------------------------

// The smallest prime factor of every value of the input's range, and the value divided by it.
// Both fit 16 bits, which keeps the tables small enough to stay in the processor's caches.
struct FactorTable {
  std::vector<std::uint16_t> spf, rest;
  FactorTable() : spf(bounds::prodpow_value_max + 1, 0), rest(spf.size(), 1) {
    const int size = static_cast<int>(spf.size());
    for (int i = 2; i < size; ++i)
      if (!spf[i])
        for (int j = i; j < size; j += i)
          if (!spf[j]) spf[j] = static_cast<std::uint16_t>(i), rest[j] = static_cast<std::uint16_t>(j / i);
  }
};

void check_prodpow(const Text& t, Report& r) {
  if (t.lines.empty()) return;
  const Line& h = t.lines[0];
  std::vector<Num> hn = numbers(h, r);
  count_is(r, h, hn, 2, "m and n");
  if (!hn.empty()) in_range(r, h, hn[0], "m", 1, bounds::prodpow_m_max);
  bool n_ok = hn.size() > 1 && in_range(r, h, hn[1], "n", 0, bounds::prodpow_n_max);
  long long n = n_ok ? hn[1].value : 0;

  // A value is factored by table look-ups alone, with no division. The table is made once,
  // by whichever of the tests checked side by side comes first.
  static const FactorTable table;
  const std::uint16_t* const spf = table.spf.data();
  const std::uint16_t* const rest = table.rest.data();
  std::vector<std::uint32_t> exponents(bounds::prodpow_prime_below, 0);
  std::uint32_t* const exponent = exponents.data();
  long long seen = 0;
  for (std::size_t k = 1; k < t.lines.size(); ++k) {
    const Line& l = t.lines[k];
    if (l.text.empty()) {
      r.add(l.no, 1, "an empty line");
      continue;
    }
    for (const Num& num : numbers(l, r)) {
      ++seen;
      if (n_ok && seen > n) {
        if (seen == n + 1) r.add(l.no, num.column, "a number after the n = " + str(n) + " values");
        continue;
      }
      // The value's name is made only for a value out of range: a test holds tens of thousands.
      if (!num.ok) continue;
      if (num.value < bounds::prodpow_value_min || num.value > bounds::prodpow_value_max) {
        in_range(r, l, num, "value " + str(seen), bounds::prodpow_value_min, bounds::prodpow_value_max);
        continue;
      }
      if (num.value < 2) continue;
      for (int x = static_cast<int>(num.value); x > 1;) {
        int p = spf[x];
        if (p >= bounds::prodpow_prime_below) {
          r.add(l.no, num.column, "value " + num.text + " is a prime of " + str(bounds::prodpow_prime_below) +
                                      " or more; every prime factor must be below " + str(bounds::prodpow_prime_below));
          break;
        }
        for (; spf[x] == p; x = rest[x])
          if (++exponent[p] == bounds::prodpow_exponent_below)
            r.add(l.no, num.column, "the exponent of " + str(p) + " in the product reaches " +
                                      str(bounds::prodpow_exponent_below) + " here; it must stay below " +
                                      str(bounds::prodpow_exponent_below));
      }
    }
  }
  if (n_ok && seen < n)
    r.add(t.end_line, t.end_column, "the file ends after " + str(seen) + " of the n = " + str(n) + " values");
}

// ---- meetgrid ---------------------------------------------------------------------------

struct Cell {
  int i = 0, j = 0;
};

// Step counts from `s` to every cell, a step going to any of the eight neighbours; -1 for
// a cell not reached. `order` lists the cells in the order the wave reaches them.
std::vector<int> wave(const std::vector<std::string>& g, Cell s, std::vector<Cell>& order) {
  int n = static_cast<int>(g.size()), m = static_cast<int>(g[0].size());
  std::vector<int> d(static_cast<std::size_t>(n * m), -1);
  order.assign(1, s);
  d[s.i * m + s.j] = 0;
  for (std::size_t head = 0; head < order.size(); ++head) {
    Cell c = order[head];
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) {
        int ti = c.i + di, tj = c.j + dj;
        if (ti < 0 || tj < 0 || ti >= n || tj >= m || g[ti][tj] == 'X' || d[ti * m + tj] >= 0) continue;
        d[ti * m + tj] = d[c.i * m + c.j] + 1;
        order.push_back({ti, tj});
      }
  }
  return d;
}

void check_meetgrid(const Text& t, Report& r) {
  if (t.lines.empty()) return;
  const Line& h = t.lines[0];
  std::vector<Num> hn = numbers(h, r);
  count_is(r, h, hn, 2, "N and M");
  bool n_ok = !hn.empty() && in_range(r, h, hn[0], "N", 1, bounds::meetgrid_size_max);
  bool m_ok = hn.size() > 1 && in_range(r, h, hn[1], "M", 1, bounds::meetgrid_size_max);
  if (!n_ok || !m_ok) return;
  const long n = static_cast<long>(hn[0].value), m = static_cast<long>(hn[1].value);
  std::vector<std::string> g;
  bool complete = true;
  for (long row = 1; row <= n; ++row) {
    if (row >= static_cast<long>(t.lines.size())) {
      r.add(t.end_line, t.end_column, "the grid ends after " + str(row - 1) + " of its N = " + str(n) + " lines");
      complete = false;
      break;
    }
    const Line& l = t.lines[row];
    std::size_t bad = l.text.find_first_not_of(" .XRJ");
    if (bad != std::string::npos)
      r.add(l.no, static_cast<long>(bad) + 1,
            shown(std::string(1, l.text[bad])) + " is not a cell; a cell is '.', ' ', 'X', 'R' or 'J'");
    long len = static_cast<long>(l.text.size());
    if (len != m)
      r.add(l.no, std::min(len, m) + 1,
            "grid line " + str(row) + " holds " + str(len) + " cells; it must hold M = " + str(m));
    std::string cells = l.text.substr(0, static_cast<std::size_t>(std::min(len, m)));
    cells.resize(static_cast<std::size_t>(m), '.');
    g.push_back(cells);
  }
  if (complete && static_cast<long>(t.lines.size()) > n + 1)
    r.add(t.lines[n + 1].no, 1, "a line after the N = " + str(n) + " grid lines");
  if (!complete) return;

  // The starts are the last marks in row-major order, as the solver takes them.
  Cell start[2];
  bool found[2] = {false, false};
  const char marks[2] = {'R', 'J'};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      for (int k = 0; k < 2; ++k)
        if (g[i][j] == marks[k]) {
          start[k] = {i, j};
          found[k] = true;
        }
  for (int k = 0; k < 2; ++k)
    if (!found[k]) r.add(2, 1, std::string("the grid holds no '") + marks[k] + "'; it must hold at least one");
  if (!found[0] || !found[1]) return;

  std::vector<int> dist[2];
  for (int k = 0; k < 2; ++k) {
    std::vector<Cell> order;
    dist[k] = wave(g, start[k], order);
    std::string from = std::string("from ") + marks[k];
    if (static_cast<long>(order.size()) > bounds::meetgrid_reach_max)
      r.add(start[k].i + 2, start[k].j + 1,
            str(static_cast<long long>(order.size())) + " cells are reachable " + from + "; at most " +
                str(bounds::meetgrid_reach_max) + " may be");
    for (const Cell& c : order)
      if (dist[k][c.i * m + c.j] > bounds::meetgrid_steps_max) {
        r.add(c.i + 2, c.j + 1, "this cell is " + str(dist[k][c.i * m + c.j]) + " steps " + from +
                                    "; a step count must stay at most " + str(bounds::meetgrid_steps_max));
        break;
      }
  }
  bool meet = false;
  for (std::size_t c = 0; c < dist[0].size() && !meet; ++c) meet = dist[0][c] >= 0 && dist[0][c] == dist[1][c];
  if (!meet)
    r.add(start[0].i + 2, start[0].j + 1, "no cell is as many steps from R as from J, so the answer is open");
}

// ---- agrum ------------------------------------------------------------------------------

struct Point {
  long long x = 0, y = 0;
};

long long cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The corners of the convex hull, counter-clockwise, with no three on one line.
std::vector<Point> hull(std::vector<Point> p) {
  std::sort(p.begin(), p.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  if (p.size() < 3) return p;
  std::vector<Point> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

void check_agrum(const Text& t, Report& r) {
  if (t.lines.empty()) return;
  const Line& h = t.lines[0];
  std::vector<Num> hn = numbers(h, r);
  count_is(r, h, hn, 1, "N, the number of stakes");
  bool n_ok = !hn.empty() && in_range(r, h, hn[0], "N", 0, bounds::agrum_stakes_max);
  long n = n_ok ? static_cast<long>(hn[0].value) : 0;
  std::vector<Point> stakes;
  std::vector<long> line_of;
  bool all_ok = n_ok;
  for (std::size_t k = 1; k < t.lines.size(); ++k) {
    const Line& l = t.lines[k];
    if (n_ok && static_cast<long>(k) > n) {
      r.add(l.no, 1, "a line after the N = " + str(n) + " stakes");
      break;
    }
    std::string s = "stake " + str(static_cast<long long>(k));
    std::vector<Num> nums = numbers(l, r);
    bool ok = count_is(r, l, nums, 3, "x, y and the shift of " + s);
    const long lo = bounds::agrum_coordinate_min, hi = bounds::agrum_coordinate_max;
    ok = nums.size() > 0 && in_range(r, l, nums[0], "x of " + s, lo, hi) && ok;
    ok = nums.size() > 1 && in_range(r, l, nums[1], "y of " + s, lo, hi) && ok;
    ok = nums.size() > 2 &&
         in_range(r, l, nums[2], "the shift of " + s, bounds::agrum_shift_min, bounds::agrum_shift_max) && ok;
    all_ok = all_ok && ok;
    if (ok) {
      stakes.push_back({nums[0].value, nums[1].value});
      line_of.push_back(l.no);
    }
  }
  long given = static_cast<long>(t.lines.size()) - 1;
  if (n_ok && given < n)
    r.add(t.end_line, t.end_column, "the file ends after " + str(given) + " of the N = " + str(n) + " stakes");
  if (!all_ok || given < n) return;

  std::map<std::pair<long long, long long>, std::size_t> at;
  bool distinct = true;
  for (std::size_t k = 0; k < stakes.size(); ++k) {
    auto ins = at.emplace(std::make_pair(stakes[k].x, stakes[k].y), k);
    if (!ins.second) {
      distinct = false;
      r.add(line_of[k], 1, "stake " + str(static_cast<long long>(k + 1)) + " stands at the same point as stake " +
                              str(static_cast<long long>(ins.first->second + 1)));
    }
  }
  if (!distinct) return;
  std::vector<Point> corners = hull(stakes);
  if (corners.size() < 3) return;  // all on one line: every stake is on the boundary
  for (std::size_t k = 0; k < stakes.size(); ++k) {
    // Inside a convex polygon, a point on the line of a side lies on that side.
    bool on_side = false;
    for (std::size_t e = 0; e < corners.size() && !on_side; ++e)
      on_side = cross(corners[e], corners[(e + 1) % corners.size()], stakes[k]) == 0;
    if (!on_side)
      r.add(line_of[k], 1, "stake " + str(static_cast<long long>(k + 1)) + " lies strictly inside the hull of the others");
  }
}

}  // namespace

namespace {

using Check = void (*)(const Text& t, Report& r);

// No valid input is longer than `max_bytes` (the domain's largest numbers, each on a line of
// its own, with CR LF line ends): a longer file is refused by its size alone, before it is
// split into lines, so that the memory the check takes is bounded by the domain.
std::vector<Violation> validate_with(Check check, std::size_t max_bytes, const std::string& bytes,
                                     const std::string& file_name) {
  if (bytes.size() > max_bytes)
    return {{file_name, 1, 1,
             "the file is " + str(static_cast<long long>(bytes.size())) + " bytes; no valid input is longer than " +
                 str(static_cast<long long>(max_bytes))}};
  Report r(file_name);
  Text t = lines_of(bytes, r);
  check(t, r);
  std::stable_sort(r.out.begin(), r.out.end(), [](const Violation& a, const Violation& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  if (r.more > 0) {
    r.first_more.message = "and " + str(r.more) + " more broken rules from here on, not shown";
    r.out.push_back(r.first_more);
  }
  return r.out;
}

}  // namespace

// "32767 32767" and 32767 values of "-32768", each line ended by CR LF.
std::vector<Violation> validate_prodpow(const std::string& bytes, const std::string& file_name) {
  return validate_with(check_prodpow, 13 + 32767 * 8, bytes, file_name);
}

// "101 101" and 101 lines of 101 cells.
std::vector<Violation> validate_meetgrid(const std::string& bytes, const std::string& file_name) {
  return validate_with(check_meetgrid, 9 + 101 * 103, bytes, file_name);
}

// "308" and 308 lines "-16384 -16384 -32768".
std::vector<Violation> validate_agrum(const std::string& bytes, const std::string& file_name) {
  return validate_with(check_agrum, 5 + 308 * 22, bytes, file_name);
}

std::string format(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + ":" + std::to_string(v.column) + ": " + v.message;
}

}  // namespace prep

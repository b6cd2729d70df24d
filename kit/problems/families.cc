// The test families of each problem: how its inputs are made from parameters and a seed.
#include "problems/families.h"

#include <algorithm>
#include <cmath>

namespace prep {
namespace {

std::string str(long long v) { return std::to_string(v); }

// ---- prodpow ----------------------------------------------------------------------------

bool is_prime(long long v) {
  // Trial division is cheap at this size: for 32767 the last divisor tried is 181.
  if (v < 2) return false;
  for (long long d = 2; d * d <= v; ++d)
    if (v % d == 0) return false;
  return true;
}

// Values after "m n", spread over lines of at most 72 characters.
std::string prodpow_text(long long m, const std::vector<long long>& values) {
  // With no values the text is the header alone, such as "2 0". The joining blank counts towards
  // the 72 characters.
  std::string s = str(m) + " " + str(static_cast<long long>(values.size())) + "\n", line;
  for (long long v : values) {
    std::string t = str(v);
    if (!line.empty() && line.size() + 1 + t.size() > 72) {
      s += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + t;
  }
  if (!line.empty()) s += line + "\n";
  return s;
}

// A value in lo..hi with every prime factor below 30000.
long long small_factored(Rng& rng, long long lo, long long hi) {
  for (int tries = 0; tries < 1000; ++tries) {
    long long v = rng.in(lo, hi);
    // A composite up to 32767 has no prime factor above 16383, so among positive values only a
    // prime of 30000 or more is drawn again.
    if (v < 30000 || !is_prime(v)) return v;
  }
  throw Refused("no value from " + str(lo) + " to " + str(hi) + " has all its prime factors below 30000");
}

long long prime_in(Rng& rng, long long lo, long long hi) {
  // Draws until a prime turns up, so how many numbers it takes from `rng` depends on the seed. A
  // change to the count or order of draws in a family changes the inputs its recorded seeds make,
  // and verify then reports them as different.
  for (int tries = 0; tries < 100000; ++tries) {
    long long v = rng.in(lo, hi);
    if (is_prime(v)) return v;
  }
  throw Refused("no prime from " + str(lo) + " to " + str(hi));
}

void fits(long long count) {
  if (count > 32767) throw Refused("that makes " + str(count) + " values; n must stay at most 32767");
}

// Each base m times, shuffled, so that equal values do not stand together.
std::vector<long long> powers(const std::vector<long long>& bases, long long m, Rng& rng) {
  // Checked before the list is built: 32767 bases with m = 32767 would ask for over a thousand
  // million values.
  fits(static_cast<long long>(bases.size()) * m);
  std::vector<long long> v;
  for (long long b : bases) v.insert(v.end(), static_cast<std::size_t>(m), b);
  rng.shuffle(v);
  return v;
}

std::string prodpow_example(const Params& p, Rng&) {
  // Each string is a whole input file. The index is not checked here: the bounds 0 to 6 of `case`
  // in the table below match these seven strings, so a new case needs both changed.
  static const char* const cases[] = {"2 3\n12 3 4\n", "2 2\n12 3\n",  "2 1\n12\n",    "2 0\n",
                                      "2 5\n8 2 1 0 -4\n", "1 1\n30000\n", "1 1\n29989\n"};
  return cases[p.at("case")];
}

std::string prodpow_power(const Params& p, Rng& rng) {
  long long m = p.at("m");
  std::vector<long long> bases;
  for (long long k = 0; k < p.at("bases"); ++k) bases.push_back(small_factored(rng, 2, p.at("max")));
  // Repeating each base m times makes the product a perfect m-th power: m = 2 with bases 12 and 5
  // gives 12, 12, 5, 5, whose product is 3600 = 60^2. No bases give an empty list.
  std::vector<long long> v = powers(bases, m, rng);
  if (p.at("spoil")) {
    if (m < 2) throw Refused("spoil needs m of 2 or more: with m = 1 every product is a power");
    fits(static_cast<long long>(v.size()) + 1);
    // One prime more: its exponent is then 1 above a multiple of m. The prime is drawn before
    // its place, in two statements: the order in which a call's arguments are worked out
    // differs between compilers.
    long long prime = prime_in(rng, 2, std::min(p.at("max"), 29989LL));
    // The upper end is the size itself, so the prime may also land after the last value.
    v.insert(v.begin() + rng.in(0, static_cast<long long>(v.size())), prime);
  }
  return prodpow_text(m, v);
}

std::string prodpow_random(const Params& p, Rng& rng) {
  // Each bound can be within its own range while the two cross, as min 5 with max 2 do, so their
  // order is checked here.
  if (p.at("min") > p.at("max")) throw Refused("min is above max");
  std::vector<long long> v;
  for (long long k = 0; k < p.at("count"); ++k) v.push_back(small_factored(rng, p.at("min"), p.at("max")));
  return prodpow_text(p.at("m"), v);
}

// A power with 0, 1, -1 and a negative prime among its values: they add nothing, and a
// solution that takes absolute values gets an odd exponent.
std::string prodpow_signs(const Params& p, Rng& rng) {
  long long m = p.at("m");
  // With m = 1 any exponent is a multiple of m, so the extra prime's odd one out would not show in
  // a solution that drops signs.
  if (m < 2) throw Refused("signs needs m of 2 or more");
  std::vector<long long> bases;
  for (long long k = 0; k < p.at("bases"); ++k) bases.push_back(small_factored(rng, 2, p.at("max")));
  std::vector<long long> v = powers(bases, m, rng);
  fits(static_cast<long long>(v.size()) + 4);
  // The list is built before the loop starts, so the prime is drawn ahead of all four places. Each
  // insertion makes the range of the next place one longer.
  for (long long extra : {0LL, 1LL, -1LL, -prime_in(rng, 2, std::min(p.at("max"), 29989LL))})
    v.insert(v.begin() + rng.in(0, static_cast<long long>(v.size())), extra);
  return prodpow_text(m, v);
}

// Primes above 1000 and twice such primes: trial division that stops at the square root and
// forgets the prime left over, or stops at a fixed bound, loses them.
std::string prodpow_bigprimes(const Params& p, Rng& rng) {
  // The bound 16383 keeps twice a prime at 32766 or less. Only the chosen side of the conditional
  // draws a prime, and powers() refuses a count times m that is too large.
  std::vector<long long> bases;
  for (long long k = 0; k < p.at("count"); ++k)
    bases.push_back(rng.in(0, 1) ? prime_in(rng, 1000, 29989) : 2 * prime_in(rng, 1000, 16383));
  return prodpow_text(p.at("m"), powers(bases, p.at("m"), rng));
}

// The exponent of 2 at the largest multiple of m below 65536.
std::string prodpow_maxexp(const Params& p, Rng&) {
  // For m = 3, e is 65535: 4681 values of 16384, which is 2^14, carry 65534 of it and a final 2
  // carries the rest. For m = 32767, e is 65534 and nothing is left over.
  long long m = p.at("m"), e = 65535 - 65535 % m;
  std::vector<long long> v(static_cast<std::size_t>(e / 14), 16384);
  if (e % 14) v.push_back(1LL << (e % 14));
  fits(static_cast<long long>(v.size()));
  return prodpow_text(m, v);
}

std::string prodpow_heavy(const Params& p, Rng& rng) {
  long long value = p.at("value");
  std::vector<long long> v;
  // Zero stands for random values, each drawn separately, so this family cannot make a list of
  // zeros on request.
  for (long long k = 0; k < p.at("count"); ++k) v.push_back(value ? value : small_factored(rng, 2, 32767));
  return prodpow_text(p.at("m"), v);
}

// ---- meetgrid ---------------------------------------------------------------------------

using Grid = std::vector<std::string>;

std::string grid_text(const Grid& g) {
  // The width comes from the first row, so the grid must have at least one row.
  std::string s = str(static_cast<long long>(g.size())) + " " + str(static_cast<long long>(g[0].size())) + "\n";
  for (const std::string& row : g) s += row + "\n";
  return s;
}

// R and J on two different cells that `allowed` takes.
template <class F>
void place_marks(Grid& g, Rng& rng, F allowed) {
  long long n = static_cast<long long>(g.size()), m = static_cast<long long>(g[0].size());
  if (n * m < 2) throw Refused("a grid of one cell has no room for two marks");
  for (char mark : {'R', 'J'})
    for (int tries = 0;; ++tries) {
      // A grid can have two cells and still only one that is allowed: on a 1 by 2 checkerboard R
      // takes the free cell, and J's search ends here instead of running forever.
      if (tries == 100000) throw Refused("no room for the marks");
      long long i = rng.in(0, n - 1), j = rng.in(0, m - 1);
      // R is placed first, so this test matters for J, which must not overwrite it. A blocked cell
      // is no obstacle unless `allowed` says so; the mark replaces the X.
      if (!allowed(i, j) || g[i][j] == 'R') continue;
      g[i][j] = mark;
      break;
    }
}

std::string meetgrid_example(const Params& p, Rng&) {
  // Whole files again, not passed through grid_text, so a row can hold blanks as the last case
  // does. The bounds of `case` are 0 to 5 for these six.
  static const char* const cases[] = {"1 3\nR.J\n", "3 3\nR.J\n...\n...\n", "3 4\nR..J\n....\n....\n",
                                      "3 3\nRX.\nX.X\n.XJ\n", "2 3\nRXJ\n...\n", "1 4\n R J\n"};
  return cases[p.at("case")];
}

std::string meetgrid_random(const Params& p, Rng& rng) {
  Grid g(static_cast<std::size_t>(p.at("n")), std::string(static_cast<std::size_t>(p.at("m")), '.'));
  for (auto& row : g)
    for (char& c : row)
      if (rng.in(0, 99) < p.at("blocked")) c = 'X';
  // The marks come after the blocking, so neither can be blocked over. Nothing here makes sure
  // that R and J can reach each other.
  place_marks(g, rng, [](long long, long long) { return true; });
  return grid_text(g);
}

std::string meetgrid_open(const Params& p, Rng& rng) {
  Grid g(static_cast<std::size_t>(p.at("n")), std::string(static_cast<std::size_t>(p.at("m")), '.'));
  place_marks(g, rng, [](long long, long long) { return true; });
  return grid_text(g);
}

// Only diagonal steps lead anywhere: a solution that steps to four neighbours is stuck.
std::string meetgrid_checker(const Params& p, Rng& rng) {
  Grid g(static_cast<std::size_t>(p.at("n")), std::string(static_cast<std::size_t>(p.at("m")), '.'));
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = 0; j < g[i].size(); ++j)
      if ((i + j) % 2) g[i][j] = 'X';
  // Free cells have an even i + j. A diagonal step changes that sum by -2, 0 or 2 and stays on
  // free cells; a step up, down or sideways changes it by 1 and meets an X. Marks on even cells
  // therefore share one colour.
  place_marks(g, rng, [](long long i, long long j) { return (i + j) % 2 == 0; });
  return grid_text(g);
}

std::string meetgrid_diagonal(const Params& p, Rng&) {
  long long n = p.at("n");
  // With n = 51 the marks are 50 diagonal steps apart, and cell 25, counted from 0, is 25 steps
  // from both.
  if (n % 2 == 0) throw Refused("diagonal needs an odd n: the middle cell is the meeting cell");
  Grid g(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(n), 'X'));
  for (std::size_t i = 0; i < g.size(); ++i) g[i][i] = '.';
  g[0][0] = 'R';
  g[n - 1][n - 1] = 'J';
  return grid_text(g);
}

// 101 by 101 with two walls: 10000 reachable cells, and a cell 254 steps from R.
std::string meetgrid_winding(const Params&, Rng&) {
  // The way from R passes under the first wall at row 88 after 88 steps, climbs 77 to row 11 to
  // get over the second, then goes down 89 to row 100: 254 in all, with diagonal steps allowed.
  Grid g(101, std::string(101, '.'));
  for (int i = 0; i < 101; ++i) {
    if (i < 88) g[i][33] = 'X';
    if (i >= 12) g[i][67] = 'X';
  }
  // These 24 cells bring the blocked ones to 88 + 89 + 24 = 201, which leaves 10000 of the 10201.
  // Moving a wall changes both numbers.
  for (int j = 77; j < 101; ++j) g[100][j] = 'X';
  g[0][0] = 'R';
  g[0][100] = 'J';
  return grid_text(g);
}

// ---- agrum ------------------------------------------------------------------------------

struct Pt {
  long long x = 0, y = 0;
};

// Positive when o, a, b turn left, negative when they turn right, zero when they lie on one line:
// (0,0), (4,0), (4,3) give 12.
long long turn(Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool before(Pt a, Pt b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// The strict corners of the points' hull, counter-clockwise from the least (x, y).
std::vector<Pt> corners_of(std::vector<Pt> p) {
  // Two chains over the sorted points, one from left to right below and one back above. A point
  // that makes no left turn is popped, and the test `<= 0` also drops points in the middle of a
  // side. At least two distinct points are needed.
  std::sort(p.begin(), p.end(), before);
  std::vector<Pt> lower, upper;
  for (Pt q : p) {
    while (lower.size() >= 2 && turn(lower[lower.size() - 2], lower.back(), q) <= 0) lower.pop_back();
    lower.push_back(q);
  }
  for (auto q = p.rbegin(); q != p.rend(); ++q) {
    while (upper.size() >= 2 && turn(upper[upper.size() - 2], upper.back(), *q) <= 0) upper.pop_back();
    upper.push_back(*q);
  }
  // Each chain ends on the point where the other starts, so both last points go, or the two
  // extreme corners would appear twice.
  lower.pop_back();
  upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

long long isqrt(long long v) {
  // The floating-point root may be off by rounding, so the loops after it settle the exact whole
  // part: 24 gives 4, 25 gives 5. `v` must not be negative.
  long long r = static_cast<long long>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

long long gcd(long long a, long long b) {
  // Signs are dropped because sides run in all directions. When one difference is 0, as on an
  // upright side, the result is the other's size.
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

struct Stake {
  Pt at;
  long long shift = 0;
};

std::string agrum_text(std::vector<Stake> s, Rng& rng) {
  rng.shuffle(s);  // the solver sorts; so must every solution
  std::string t = str(static_cast<long long>(s.size())) + "\n";
  for (const Stake& k : s) t += str(k.at.x) + " " + str(k.at.y) + " " + str(k.shift) + "\n";
  return t;
}

// Points of a convex polygon, counter-clockwise from the least (x, y): `corners` corners of
// the hull of the whole-number points of a disc of radius r / scale, scaled by `scale`,
// and `sides` more points on its sides.
std::vector<Pt> polygon(long long n, long long r, long long sides, long long scale, Rng& rng) {
  // The division rounds down: r = 1000 with scale = 3 gives base 333, so after scaling the points
  // lie within 999 and never outside r.
  long long corners = n - sides, base = r / scale;
  if (corners < 0) throw Refused("sides is above n");
  if (sides > 0 && corners < 2) throw Refused("stakes on sides need at least two corners");
  if (base < 1) throw Refused("r / scale must be at least 1");
  std::vector<Pt> disc;
  // The highest and lowest point of each column are enough for the hull, which saves listing the
  // whole inside of the disc.
  for (long long x = -base; x <= base; ++x) {
    long long y = isqrt(base * base - x * x);
    disc.push_back({x, y});
    // At x = -base and x = base the two points are the same one, so it is added once.
    if (y) disc.push_back({x, -y});
  }
  std::vector<Pt> all = corners_of(disc);
  if (corners > static_cast<long long>(all.size()))
    throw Refused("a disc of radius " + str(base) + " has only " + str(static_cast<long long>(all.size())) +
                  " corners; give fewer stakes or a larger r / scale");
  // Shuffling the indices and keeping the first `corners` picks distinct corners; sorting them
  // again restores the walk. Corners left out of a strictly convex polygon leave it convex.
  std::vector<std::size_t> pick(all.size());
  for (std::size_t k = 0; k < pick.size(); ++k) pick[k] = k;
  rng.shuffle(pick);
  pick.resize(static_cast<std::size_t>(corners));
  std::sort(pick.begin(), pick.end());
  std::vector<Pt> c;
  // After scaling, both differences along a side are multiples of `scale`, so each side has room
  // for at least scale - 1 whole-number points.
  for (std::size_t k : pick) c.push_back({all[k].x * scale, all[k].y * scale});

  // Whole-number points inside each side, as (side, step along it).
  struct OnSide {
    std::size_t side;
    long long step;
  };
  std::vector<OnSide> free;
  // Two corners make one segment; counting the way back as a second side would offer the same
  // points twice.
  std::size_t nsides = c.size() == 2 ? 1 : c.size();
  for (std::size_t e = 0; e < nsides && sides > 0; ++e) {
    Pt a = c[e], b = c[(e + 1) % c.size()];
    for (long long k = 1; k < gcd(b.x - a.x, b.y - a.y); ++k) free.push_back({e, k});
  }
  if (sides > static_cast<long long>(free.size()))
    throw Refused("the sides have room for only " + str(static_cast<long long>(free.size())) + " stakes; use a larger scale");
  rng.shuffle(free);
  free.resize(static_cast<std::size_t>(sides));
  // Back in walk order by side and then step, which the merge below depends on.
  std::sort(free.begin(), free.end(), [](const OnSide& a, const OnSide& b) { return a.side != b.side ? a.side < b.side : a.step < b.step; });
  std::vector<Pt> out;
  std::size_t f = 0;
  // `f` moves through the sorted points only once: each corner is followed by the points on the
  // side that leaves it.
  for (std::size_t e = 0; e < c.size(); ++e) {
    out.push_back(c[e]);
    Pt a = c[e], b = c[(e + 1) % c.size()];
    // A lone corner gives g = 0, but stakes on sides need two corners, so `free` is then empty and
    // nothing is divided. Otherwise the division is exact: from (0,0) to (6,4), g is 2 and step 1
    // is (3,2).
    long long g = gcd(b.x - a.x, b.y - a.y);
    for (; f < free.size() && free[f].side == e; ++f)
      out.push_back({a.x + (b.x - a.x) / g * free[f].step, a.y + (b.y - a.y) / g * free[f].step});
  }
  // The first corner picked need not be the least: if all come from the upper chain, which runs
  // right to left, the least is the last. agrum_cycle needs this start to know which stakes are
  // first and last.
  std::rotate(out.begin(), std::min_element(out.begin(), out.end(), before), out.end());
  return out;
}

std::vector<Stake> with_shifts(const std::vector<Pt>& pts, const Params& p, Rng& rng) {
  if (p.at("shift_min") > p.at("shift_max")) throw Refused("shift_min is above shift_max");
  std::vector<Stake> s;
  // One draw for each point in walk order, both bounds included.
  for (Pt q : pts) s.push_back({q, rng.in(p.at("shift_min"), p.at("shift_max"))});
  return s;
}

std::string agrum_example(const Params& p, Rng&) {
  static const char* const cases[] = {
      "3\n0 0 1\n4 0 1\n0 3 1\n",
      "4\n10 10 1\n0 0 2\n10 0 3\n0 10 4\n",
      "4\n0 0 -1\n4 0 3\n4 4 -2\n0 4 0\n",
      "7\n0 0 1\n4 0 2\n2 0 3\n6 3 4\n4 6 5\n0 6 6\n-2 3 7\n",
      "5\n0 0 5\n0 5 4\n0 10 3\n10 0 2\n10 10 1\n",
      "5\n0 0 1\n10 0 2\n10 5 3\n10 10 4\n0 10 5\n",
      "4\n-5 -5 3\n5 -5 1\n5 5 4\n-5 5 1\n"};
  return cases[p.at("case")];
}

std::string agrum_circle(const Params& p, Rng& rng) {
  // The points are drawn first, then the shifts, then the shuffle, all from one `rng`, so this
  // order is part of what a seed means.
  std::vector<Pt> pts = polygon(p.at("n"), p.at("r"), p.at("sides"), p.at("scale"), rng);
  return agrum_text(with_shifts(pts, p, rng), rng);
}

// Every whole-number point of a rectangle's sides, `step` apart: a hull that drops the
// stakes on a side, above all on an upright one, loses their gains.
std::string agrum_rectangle(const Params& p, Rng& rng) {
  long long w = p.at("w"), h = p.at("h"), step = p.at("step");
  // Otherwise the steps would miss the corners.
  if (w % step || h % step) throw Refused("w and h must be multiples of step");
  // Halving rounds towards zero: w = 5 runs from -2 to 3, and the largest w, 32766, from -16383 to
  // 16383.
  long long x0 = -w / 2, y0 = -h / 2;
  std::vector<Pt> pts;
  // Each loop stops short of its far corner, where the next one starts, so no corner is doubled.
  // The count is 2 * (w + h) / step: 60 for the defaults 20, 10 and 1.
  for (long long x = 0; x < w; x += step) pts.push_back({x0 + x, y0});
  for (long long y = 0; y < h; y += step) pts.push_back({x0 + w, y0 + y});
  for (long long x = w; x > 0; x -= step) pts.push_back({x0 + x, y0 + h});
  for (long long y = h; y > 0; y -= step) pts.push_back({x0, y0 + y});
  if (pts.size() > 308) throw Refused("that makes " + str(static_cast<long long>(pts.size())) + " stakes; at most 308 fit");
  return agrum_text(with_shifts(pts, p, rng), rng);
}

// The first and the last stake of the walk, which are neighbours, carry the largest shifts:
// a selection that forgets they are neighbours takes both.
std::string agrum_cycle(const Params& p, Rng& rng) {
  std::vector<Pt> pts = polygon(p.at("n"), p.at("r"), 0, 1, rng);
  if (pts.size() < 3) throw Refused("cycle needs at least 3 stakes");
  std::vector<Stake> s;
  for (Pt q : pts) s.push_back({q, rng.in(1, 10)});
  // The walk is closed, so its two ends are neighbours. With 31 stakes the other 29 shifts add up
  // to at most 290, far below a single 1000.
  s.front().shift = s.back().shift = 1000;
  return agrum_text(s, rng);
}

// Must stay above the tables: objects in one file are set up in the order they are written, and
// agrum_families copies this list while it is being built.
const std::vector<ParamDef> shifts = {{"shift_min", 1, -32768, 32767}, {"shift_max", 100, -32768, 32767}};

std::vector<ParamDef> plus(std::vector<ParamDef> a, const std::vector<ParamDef>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Each parameter gives its name, default, least and greatest value. Rules between parameters, such
// as min not above max, are left to the functions, which throw Refused.
const std::vector<Family> prodpow_families = {
    {"example", "the hand-checked cases: 144, 36, 12, no values, signs, 30000, 29989",
     {{"case", 0, 0, 6}}, false, prodpow_example},
    {"power", "a perfect m-th power of `bases` values up to max; spoil=1 adds one prime",
     {{"m", 2, 1, 32767}, {"bases", 6, 0, 32767}, {"max", 1000, 2, 32767}, {"spoil", 0, 0, 1}}, false, prodpow_power},
    {"random", "count values from min to max",
     {{"m", 1, 1, 32767}, {"count", 20, 0, 32767}, {"min", 1, -32768, 32767}, {"max", 30000, -32768, 32767}}, false,
     prodpow_random},
    {"signs", "a power with 0, 1, -1 and a negative prime among its values",
     {{"m", 2, 2, 32767}, {"bases", 5, 0, 32767}, {"max", 100, 2, 32767}}, false, prodpow_signs},
    {"bigprimes", "a power of primes above 1000 and of twice such primes",
     {{"m", 2, 1, 32767}, {"count", 8, 0, 32767}}, false, prodpow_bigprimes},
    {"maxexp", "the exponent of 2 at the largest multiple of m below 65536", {{"m", 3, 1, 32767}}, false,
     prodpow_maxexp},
    {"heavy", "count values, all equal to value, or random ones when value is 0",
     {{"m", 1, 1, 32767}, {"count", 32767, 0, 32767}, {"value", 0, -32768, 32767}}, false, prodpow_heavy}
};

const std::vector<Family> meetgrid_families = {
    {"example", "the hand-checked grids: R.J, two rows, three rows, diagonals, below a block, a blank",
     {{"case", 0, 0, 5}}, false, meetgrid_example},
    {"random", "an n by m grid, `blocked` percent of it blocked",
     {{"n", 20, 1, 101}, {"m", 30, 1, 101}, {"blocked", 30, 0, 90}}, true, meetgrid_random},
    {"open", "an n by m grid with no blocked cell", {{"n", 99, 1, 101}, {"m", 101, 1, 101}}, true,
     meetgrid_open},
    {"checker", "a checkerboard of blocked cells: only diagonal steps",
     {{"n", 31, 1, 101}, {"m", 41, 1, 101}}, true, meetgrid_checker},
    {"diagonal", "an n by n grid free on its diagonal only (n odd)", {{"n", 51, 1, 101}}, false,
     meetgrid_diagonal},
    {"winding", "101 by 101, two walls: 10000 reachable cells, 254 steps", {}, false, meetgrid_winding}
};

// The limit of 308 for n is the one agrum_rectangle applies to its own count, since its stakes
// follow from w, h and step; change them together.
const std::vector<Family> agrum_families = {
    {"example", "the hand-checked plots: triangle, square, negative shifts, a stake on a side, upright sides, "
     "negative corners",
     {{"case", 0, 0, 6}}, false, agrum_example},
    {"circle", "n stakes around a disc of radius r, `sides` of them on sides",
     plus({{"n", 40, 0, 308}, {"r", 1000, 1, 16383}, {"sides", 0, 0, 308}, {"scale", 2, 1, 16383}}, shifts), false,
     agrum_circle},
    {"rectangle", "every point of a w by h rectangle's sides, step apart",
     plus({{"w", 20, 1, 32766}, {"h", 10, 1, 32766}, {"step", 1, 1, 32766}}, shifts), false, agrum_rectangle},
    {"cycle", "n stakes around a disc; the walk's first and last carry the largest shifts",
     {{"n", 31, 3, 308}, {"r", 1000, 1, 16383}}, false, agrum_cycle},
};

}  // namespace prep

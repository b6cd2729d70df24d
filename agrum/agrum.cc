#include "agrum.h"

#include <cmath>

namespace agrum {

namespace {

int32_t to_int32(uint32_t u) { return u > 0x7FFFFFFFu ? -static_cast<int32_t>(~u) - 1 : static_cast<int32_t>(u); }

// A difference of two 16-bit values kept to 16 bits, as the walk forms a and b.
int32_t diff16(int16_t p, int16_t q) {
  uint16_t u = static_cast<uint16_t>(static_cast<uint16_t>(p) - static_cast<uint16_t>(q));
  return u > 0x7FFF ? static_cast<int32_t>(u) - 0x10000 : u;
}

}  // namespace

int semn(int32_t a, int32_t b, int32_t c, int32_t x, int32_t y) {
  uint32_t r = static_cast<uint32_t>(a) * static_cast<uint32_t>(x) + static_cast<uint32_t>(b) * static_cast<uint32_t>(y) +
               static_cast<uint32_t>(c);
  int32_t s = to_int32(r);
  return s == 0 ? 0 : s > 0 ? 1 : -1;
}

double dist2d(double xa, double ya, double xb, double yb) {
  double s = (xa - xb) * (xa - xb) + (ya - yb) * (ya - yb);
  return std::sqrt(s);
}

void Agrum::read(kitio::TextIn& in) {
  int16_t n = 0;
  in.read_int(n);
  N = n < 0 ? 0 : n;
  for (int k = 1; k <= N; ++k) {
    in.read_int(x[k]);
    in.read_int(y[k]);
    in.read_int(d[k]);
  }
}

void Agrum::sort(int li, int ls) {
  if (li >= ls) return;
  int h = (li + ls) / 2;
  sort(li, h);
  sort(h + 1, ls);
  int k = li - 1, i = li, m = h, j = h + 1;
  while (i <= m && j <= ls) {
    ++k;
    // Ties go to the right run: the merge is not stable on purpose.
    if (x[o[i]] < x[o[j]] || (x[o[i]] == x[o[j]] && y[o[i]] < y[o[j]])) oaux[k] = o[i++];
    else oaux[k] = o[j++];
  }
  if (i > m) {
    for (; j <= ls; ++j) oaux[++k] = o[j];
  } else {
    for (; i <= m; ++i) oaux[++k] = o[i];
  }
  for (k = li; k <= ls; ++k) o[k] = oaux[k];
}

void Agrum::step(int p) {
  const int q = o[p];
  if (x[q] == x[o[stack[height]]] && y[q] == y[o[stack[height]]]) return;  // a point already on top
  for (int smn = -1; smn < 0;) {
    if (height == 1) {
      height = 2;
      stack[2] = p;
      inside[p] = 1;
      smn = 0;
      continue;
    }
    const int p1 = o[stack[height - 1]], p2 = o[stack[height]];
    const int32_t a = diff16(y[p1], y[p2]);
    const int32_t b = diff16(x[p2], x[p1]);
    const int32_t c = to_int32(static_cast<uint32_t>(x[p1] * y[p2]) - static_cast<uint32_t>(x[p2] * y[p1]));
    smn = semn(a, b, c, x[q], y[q]);
    if (smn >= 0) {
      // Left of the line through the two top entries, or on it: collinear stakes stay.
      stack[++height] = p;
      inside[p] = 1;
    } else {
      inside[stack[height]] = 0;
      --height;
    }
  }
}

void Agrum::order() {
  for (int p = 1; p <= N; ++p) o[p] = p;
  sort(1, N);
  for (int p = 0; p <= N + 1; ++p) inside[p] = 0;
  // Positions 1 and 2 go on the walk untested; position 1 stays unmarked, so that the second
  // pass pushes it again as its last step and closes the walk.
  stack[1] = 1;
  stack[2] = 2;
  inside[2] = 1;
  height = 2;
  for (int p = 3; p <= N; ++p) step(p);
  for (int p = N; p >= 1; --p)
    if (!inside[p]) step(p);
  // N places are copied, whatever the walk holds there: for stakes off the hull that takes in
  // the closing entry and what pops left behind, the classic result for such input.
  for (int j = 1; j <= N; ++j) {
    xo[j] = x[o[stack[j]]];
    yo[j] = y[o[stack[j]]];
  }
  xo[0] = xo[N];
  yo[0] = yo[N];
  xo[N + 1] = xo[1];
  yo[N + 1] = yo[1];
}

double Agrum::select() {
  // With fewer than three stakes every gain is 0; the chains below would read max[N-1].
  if (N <= 2) return 0.0;
  for (int k = 1; k <= N; ++k) {
    // The product first, then the halving.
    v[k] = dist2d(xo[k - 1], yo[k - 1], xo[k + 1], yo[k + 1]) * d[o[stack[k]]] / 2;
  }
  return chains();
}

double Agrum::chains() {
  if (N <= 2) return 0.0;
  // Place N left out.
  max[1][0] = 0;
  max[1][1] = v[1];
  for (int k = 2; k < N; ++k) {
    max[k][1] = v[k] + max[k - 1][0];
    max[k][0] = max[k - 1][1] > max[k - 1][0] ? max[k - 1][1] : max[k - 1][0];
  }
  double best1 = max[N - 1][1] >= max[N - 1][0] ? max[N - 1][1] : max[N - 1][0];
  // Place 1 left out.
  max[2][0] = 0;
  max[2][1] = v[2];
  for (int k = 3; k <= N; ++k) {
    max[k][1] = v[k] + max[k - 1][0];
    max[k][0] = max[k - 1][1] > max[k - 1][0] ? max[k - 1][1] : max[k - 1][0];
  }
  double best2 = max[N][0] > max[N][1] ? max[N][0] : max[N][1];
  return best1 > best2 ? best1 : best2;
}

}  // namespace agrum

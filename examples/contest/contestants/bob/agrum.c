/* Stakes on the boundary of a convex plot: the best total gain of stakes no two of which are
   neighbours along the boundary, the first and the last included. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static int x[40000], y[40000], s[40000];
static double cx, cy, v[40000];
static int order[40000];

static int by_angle(const void* a, const void* b) {
  int i = *(const int*)a, j = *(const int*)b;
  double ai = atan2(y[i] - cy, x[i] - cx), aj = atan2(y[j] - cy, x[j] - cx);
  return ai < aj ? -1 : ai > aj;
}

static double chain(int from, int to) {
  double take = 0, skip = 0;
  for (int k = from; k <= to; k++) {
    double t = skip + v[k];
    skip = take > skip ? take : skip;
    take = t;
  }
  return take > skip ? take : skip;
}

int main(void) {
  FILE* in = fopen("AGRUM.IN", "r");
  FILE* out;
  int n = 0;
  double answer = 0;
  if (in && fscanf(in, "%d", &n) == 1 && n >= 3 && n < 40000) {
    for (int k = 0; k < n; k++) {
      if (fscanf(in, "%d %d %d", &x[k], &y[k], &s[k]) != 3) return 1;
      cx += x[k];
      cy += y[k];
      order[k] = k;
    }
    cx /= n;
    cy /= n;
    qsort(order, (size_t)n, sizeof order[0], by_angle);
    for (int k = 0; k < n; k++) {
      int a = order[(k + n - 1) % n], b = order[(k + 1) % n];
      v[k] = hypot(x[a] - x[b], y[a] - y[b]) * s[order[k]] / 2;
    }
    double one = chain(0, n - 2), two = chain(1, n - 1);
    answer = one > two ? one : two;
  }
  out = fopen("AGRUM.OUT", "w");
  if (!out) return 1;
  fprintf(out, "%.3f\n", answer);
  return fclose(out) == 0 ? 0 : 1;
}

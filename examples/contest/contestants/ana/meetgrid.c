/* Two walkers, eight directions a step: the first cell both reach in the same least number
   of steps. */
#include <stdio.h>
#include <string.h>

/* Cells run from 1 to at most 101, so 103 leaves a spare row and column on each side. */
static char g[103][103];
static int dist[2][103][103];
/* The queue cannot overflow: a cell gets its distance when pushed and is never pushed again. */
static int qi[103 * 103], qj[103 * 103];

/* Breadth-first search from the cell holding mark; d gets the least number of steps to each cell,
   or -1 where none lead. If mark occurs more than once, the last in row order is the start. */
static void wave(int n, int m, char mark, int d[103][103]) {
  int i, j, k, si = 0, sj = 0, head = 0, tail = 0;
  static const int di[8] = {-1, -1, -1, 0, 0, 1, 1, 1}, dj[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  for (i = 0; i <= n + 1; i++)
    for (j = 0; j <= m + 1; j++) d[i][j] = -1;
  for (i = 1; i <= n; i++)
    for (j = 1; j <= m; j++)
      if (g[i][j] == mark) si = i, sj = j;
  /* Without a start all of d stays -1, so main finds no common cell. */
  if (!si) return;
  d[si][sj] = 0;
  qi[tail] = si, qj[tail++] = sj;
  while (head < tail) {
    int r = qi[head], c = qj[head++];
    for (k = 0; k < 8; k++) {
      int ti = r + di[k], tj = c + dj[k];
      if (ti < 1 || ti > n || tj < 1 || tj > m || g[ti][tj] == 'X' || d[ti][tj] >= 0) continue;
      d[ti][tj] = d[r][c] + 1;
      qi[tail] = ti, qj[tail++] = tj;
    }
  }
}

int main(void) {
  FILE *in = fopen("meet.in", "r"), *out;
  int n, m, i, j, c, best = -1, bi = 0, bj = 0;
  if (!in || fscanf(in, "%d %d", &n, &m) != 2 || n < 1 || m < 1 || n > 101 || m > 101) return 1;
  while ((c = getc(in)) != EOF && c != '\n') {}
  for (i = 1; i <= n; i++) {
    memset(g[i] + 1, 'X', (size_t)m);
    c = getc(in);
    if (c == EOF) continue; /* a missing line stays blocked */
    memset(g[i] + 1, '.', (size_t)m);
    for (j = 1; c != EOF && c != '\n'; c = getc(in)) {
      if (c == '\r') continue;
      if (j <= m) g[i][j] = (char)c;
      j++;
    }
  }
  wave(n, m, 'R', dist[0]);
  wave(n, m, 'J', dist[1]);
  /* Rows are scanned in order and only a strictly smaller distance replaces best, so ties go to
     the topmost, then leftmost cell. */
  for (i = 1; i <= n; i++)
    for (j = 1; j <= m; j++)
      if (dist[0][i][j] >= 0 && dist[0][i][j] == dist[1][i][j] && (best < 0 || dist[0][i][j] < best))
        best = dist[0][i][j], bi = i, bj = j;
  out = fopen("meet.out", "w");
  if (!out) return 1;
  /* The printed count includes the starting cell: a meeting after 3 steps prints 4. */
  if (best < 0) fprintf(out, "256 0 0\n");
  else fprintf(out, "%d %d %d\n", best + 1, bi, bj);
  return fclose(out) == 0 ? 0 : 1;
}

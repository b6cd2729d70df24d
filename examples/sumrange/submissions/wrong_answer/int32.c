/*
 * Adds up to n integers, with values and sum both int.
 */
#include <stdio.h>

int main(void) {
  int n, v, sum = 0;
  if (scanf("%d", &n) != 1) return 1;
  for (int k = 0; k < n && scanf("%d", &v) == 1; ++k) sum += v;
  printf("%d\n", sum);
  return 0;
}

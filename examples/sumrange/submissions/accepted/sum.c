/*
 * Adds up to n integers in a long long and prints the total.
 */
#include <stdio.h>

int main(void) {
  int n;
  long long v, sum = 0;
  if (scanf("%d", &n) != 1) return 1;
  for (int k = 0; k < n && scanf("%lld", &v) == 1; ++k) sum += v;
  printf("%lld\n", sum);
  return 0;
}

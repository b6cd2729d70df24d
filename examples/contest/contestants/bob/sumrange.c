/*
 * Prints an int sum of up to n integers read from standard input.
 */
#include <stdio.h>

int main(void) {
  int n;
  long v;
  int sum = 0;
  if (scanf("%d", &n) != 1) return 1;
  for (int k = 0; k < n && scanf("%ld", &v) == 1; ++k) sum += (int)v;
  printf("%d\n", sum);
  return 0;
}

/*
 * Prints the hypotenuse for two legs, to nine decimals.
 */
#include <math.h>
#include <stdio.h>

int main(void) {
  double a, b;
  if (scanf("%lf %lf", &a, &b) != 2) return 1;
  printf("%.9f\n", hypot(a, b));
  return 0;
}

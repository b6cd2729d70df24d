/*
 * Prints the square root of a² + b² to two decimals.
 */
#include <math.h>
#include <stdio.h>

int main(void) {
  double a, b;
  if (scanf("%lf %lf", &a, &b) != 2) return 1;
  printf("%.2f\n", sqrt(a * a + b * b));
  return 0;
}

/*
 * Adds up to n integers in a long long, stopping at a failed read.
 */
#include <iostream>

int main() {
  int n;
  long long sum = 0, v;
  std::cin >> n;
  for (int k = 0; k < n && std::cin >> v; ++k) sum += v;
  std::cout << sum << "\n";
  return 0;
}

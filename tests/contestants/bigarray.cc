// A stand-in contestant with a 300 MiB array, every page of it touched, and then the answer.
#include <cstdio>
#include <cstring>

static char big[300 << 20];

int main() {
  std::memset(big, 1, sizeof big);
  if (FILE* f = std::fopen("prodpow.out", "wb")) {
    std::fputs(big[12345] == 1 ? "1\r\n2 1\r\n" : "0\r\n", f);
    std::fclose(f);
  }
  return 0;
}

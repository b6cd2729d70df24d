// The input validator of a problem package: kit validate, the problem's KIT_VALIDATE, on one
// test's input, given on standard input as the judge systems give it. Exit 42 when the input is valid;
// otherwise 43, with every rule it breaks on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "validate.h"

int main() {
  std::string bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) bytes.append(buf, n);
  if (std::ferror(stdin)) {
    std::fputs("cannot read the input\n", stderr);
    return 1;
  }
  std::vector<prep::Violation> broken = KIT_VALIDATE(bytes, "stdin");
  for (const prep::Violation& v : broken) std::printf("%s\n", prep::format(v).c_str());
  return broken.empty() ? 42 : 43;
}

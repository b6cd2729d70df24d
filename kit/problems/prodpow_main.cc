// The kit's prodpow as a judge system runs a submission: the input on standard input, the
// answer on standard output, its lines ended as prodpow ends them.
#include <cstring>

#include "kitio.h"
#include "prodpow.h"

int main() {
  kitio::TextIn in(0);
  kitio::Out out(1);
  prodpow::Outcome outcome = prodpow::solve(in, out);
  if (outcome == prodpow::Outcome::no_exponent) kitio::complain("prodpow", "the input holds no exponent m");
  if (outcome == prodpow::Outcome::zero_exponent) kitio::complain("prodpow", "the exponent m is 0");
  if (outcome != prodpow::Outcome::answered) return 1;
  if (!out.close()) {
    kitio::complain("prodpow", std::string("cannot write the answer: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

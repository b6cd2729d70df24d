// The kit's agrum as a judge system runs a submission: the stakes on standard input, the
// answer on standard output, ended as agrum ends it.
#include <cstdio>
#include <cstring>

#include "agrum.h"
#include "kitio.h"

namespace {
agrum::Agrum state;
}

int main() {
  kitio::TextIn in(0);
  state.read(in);
  state.order();
  char answer[512];
  std::snprintf(answer, sizeof answer, "%.3f", state.select());
  kitio::Out out(1);
  out.line(answer);
  if (!out.close()) {
    kitio::complain("agrum", std::string("cannot write the answer: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

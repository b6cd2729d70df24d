// agrum: reads AGRUM.IN, writes AGRUM.OUT; with no AGRUM.IN the answer is 0.000.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "agrum.h"
#include "kitio.h"

namespace {
agrum::Agrum state;
}

int main() {
  // An input that cannot be opened reads as no stakes.
  int in_fd = kitio::open_file("AGRUM.IN", kitio::Mode::read);
  if (in_fd >= 0) {
    kitio::TextIn in(in_fd);
    state.read(in);
    close(in_fd);
  }
  state.order();
  char answer[512];
  std::snprintf(answer, sizeof answer, "%.3f", state.select());

  int out_fd = kitio::open_file("AGRUM.OUT", kitio::Mode::write);
  if (out_fd < 0) {
    kitio::complain("agrum", std::string("cannot create AGRUM.OUT: ") + std::strerror(errno));
    return 1;
  }
  kitio::Out out(out_fd);
  out.line(answer);
  if (!out.close()) {
    kitio::complain("agrum", std::string("cannot write AGRUM.OUT: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

// prodpow: reads prodpow.in, writes prodpow.out, prints nothing while the input makes sense.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kitio.h"
#include "prodpow.h"

int main() {
  const char* me = "prodpow";
  int in_fd = kitio::open_file("prodpow.in", kitio::Mode::read);
  if (in_fd < 0) {
    kitio::complain(me, std::string("cannot open prodpow.in: ") + std::strerror(errno));
    return 1;
  }
  // The output is created or emptied before anything is read.
  int out_fd = kitio::open_file("prodpow.out", kitio::Mode::write);
  if (out_fd < 0) {
    kitio::complain(me, std::string("cannot create prodpow.out: ") + std::strerror(errno));
    return 1;
  }
  kitio::TextIn in(in_fd);
  kitio::Out out(out_fd);
  switch (prodpow::solve(in, out)) {
    case prodpow::Outcome::no_exponent:
      kitio::complain(me, "prodpow.in holds no exponent m");
      return 1;
    case prodpow::Outcome::zero_exponent:
      kitio::complain(me, "the exponent m is 0: no product is a 0th power");
      return 1;
    case prodpow::Outcome::answered:
      break;
  }
  if (!out.close()) {
    kitio::complain(me, std::string("cannot write prodpow.out: ") + std::strerror(out.error()));
    return 1;
  }
  close(in_fd);
  return 0;
}

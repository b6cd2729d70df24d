// prodpow's reading and answer over any bytes as prodpow.in.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>

#include "kitio.h"
#include "prodpow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int null = open("/dev/null", O_WRONLY);
  kitio::TextIn in(data, size);
  kitio::Out out(null);
  prodpow::solve(in, out);
  out.flush();
  return 0;
}

// The score report over any bytes as meet.pct.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>

#include "kitio.h"
#include "report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the descriptor is opened once and shared by all later inputs instead of using up a
  // new one each call.
  static const int null = open("/dev/null", O_WRONLY);
  kitio::Bytes bytes(data, size);
  kitio::Scanner in(bytes);
  kitio::Out out(null);
  long line = 0;
  report::print_report("fuzz", in, out, &line);
  out.flush();
  return 0;
}

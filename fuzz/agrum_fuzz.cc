// agrum's reading, ordering, gains and selection over any bytes as AGRUM.IN.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "agrum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto state = std::make_unique<agrum::Agrum>();  // every table 0, as at a program's start
  kitio::TextIn in(data, size);
  state->read(in);
  state->order();
  char answer[512];
  std::snprintf(answer, sizeof answer, "%.3f", state->select());
  return 0;
}

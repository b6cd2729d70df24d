// meetgrid's loading, both waves and the choice over any bytes as meet.in.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "meetgrid.h"

namespace {
meetgrid::Grid grid;
meetgrid::Table RL, JL;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input starts as a fresh program would: every table 0.
  std::memset(&grid, 0, sizeof grid);
  RL = meetgrid::Table{};
  JL = meetgrid::Table{};
  kitio::Bytes bytes(data, size);
  kitio::TextIn in(bytes);
  if (meetgrid::load(in, grid) != meetgrid::Load::ok) return 0;
  meetgrid::lee(grid, 'R', RL);
  meetgrid::lee(grid, 'J', JL);
  meetgrid::choose(grid, RL, JL);
  return 0;
}

// The kit's meetgrid as a judge system runs a submission: the grid on standard input, the
// answer line on standard output, ended as meetgrid ends it.
#include <cstring>

#include "kitio.h"
#include "meetgrid.h"

namespace {
meetgrid::Grid grid;
meetgrid::Table RL, JL;
}  // namespace

int main() {
  kitio::TextIn in(0);
  if (meetgrid::load(in, grid) != meetgrid::Load::ok) {
    kitio::complain("meetgrid", "the input does not begin with rows and columns from 1 to 101");
    return 1;
  }
  meetgrid::lee(grid, 'R', RL);
  meetgrid::lee(grid, 'J', JL);
  kitio::Out out(1);
  out.line(meetgrid::choose(grid, RL, JL));
  if (!out.close()) {
    kitio::complain("meetgrid", std::string("cannot write the answer: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

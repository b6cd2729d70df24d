// meetgrid: reads meet.in, writes meet.out; silent while the input makes sense.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kitio.h"
#include "meetgrid.h"

namespace {
meetgrid::Grid grid;
meetgrid::Table RL, JL;
}  // namespace

int main() {
  const char* me = "meetgrid";
  int in_fd = kitio::open_file("meet.in", kitio::Mode::read);
  if (in_fd < 0) {
    kitio::complain(me, std::string("cannot open meet.in: ") + std::strerror(errno));
    return 1;
  }
  kitio::TextIn in(in_fd);
  switch (meetgrid::load(in, grid)) {
    case meetgrid::Load::no_size:
      kitio::complain(me, "meet.in does not begin with the numbers of rows and columns");
      return 1;
    case meetgrid::Load::bad_size:
      kitio::complain(me, "meet.in: rows and columns must be from 1 to 101, not " + std::to_string(grid.N) + " and " +
                              std::to_string(grid.M));
      return 1;
    case meetgrid::Load::ok:
      break;
  }
  // The TextIn constructor has already mapped or copied the whole text, so the descriptor can go
  // while `in` still exists.
  close(in_fd);
  // Each call resets its own table's playing area and shares only scratch rows that it clears
  // first, so the two may swap places, but both must precede choose().
  meetgrid::lee(grid, 'R', RL);
  meetgrid::lee(grid, 'J', JL);
  std::string answer = meetgrid::choose(grid, RL, JL);

  // The output is created only now, after the computation.
  int out_fd = kitio::open_file("meet.out", kitio::Mode::write);
  if (out_fd < 0) {
    kitio::complain(me, std::string("cannot create meet.out: ") + std::strerror(errno));
    return 1;
  }
  kitio::Out out(out_fd);
  out.line(answer);
  // The short answer is still queued in memory, as put() flushes only from 65536 bytes up, so a
  // full disk first shows here; close() keeps the first errno for the message.
  if (!out.close()) {
    kitio::complain(me, std::string("cannot write meet.out: ") + std::strerror(out.error()));
    return 1;
  }
  return 0;
}

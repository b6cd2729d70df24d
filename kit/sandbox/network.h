// Network namespaces made ahead of the runs that take them.
#pragma once

#include "base/fd.h"

namespace kit::sandbox {

// A network namespace that no process has entered, for one run: made by a small process of
// this slot's own while the previous run went on, so that its making (the kernel sets up a
// whole network stack, the largest part of starting a run) is off the run's path. Empty when
// none could be had (not root, or the kernel refused): the run then makes its own.
Fd take_fresh_network();
// Starts this slot's maker, if it is not running, so that the first namespace is being made
// while the run is prepared; take_fresh_network() does it too.
void start_network_maker();
// Ends this slot's maker and waits for it: its process leaves the kit's control group.
void end_network_maker();

}  // namespace kit::sandbox

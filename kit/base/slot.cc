#include "base/slot.h"

#include <unistd.h>

namespace kit {

Slot& slot() {
  // Never destroyed: the exit handlers that put the control groups back use it after the
  // program's own objects are gone, and the process's end closes what it holds.
  static Slot& state = *new Slot();
  // The one place that tells a slot's own state from what a forked process inherited: the
  // inherited descriptors are closed here, and nothing of them is used.
  if (state.owner != getpid()) {
    state = Slot();
    state.owner = getpid();
  }
  return state;
}

}  // namespace kit

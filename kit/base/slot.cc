#include "base/slot.h"

#include <unistd.h>

namespace kit {

Slot& slot() {
  static Slot state;
  // The one place that tells a slot's own state from what a forked process inherited: the
  // inherited descriptors are closed here, and nothing of them is used.
  if (state.owner != getpid()) {
    state = Slot();
    state.owner = getpid();
  }
  return state;
}

}  // namespace kit

// The per-process limits every run gets; without control groups they are all there is.
#pragma once

#include "sandbox/types.h"

namespace kit::sandbox {

// In the child, just before exec: async-signal-safe, no allocation. `whole_tree` says the
// control group already holds memory and the process count, so the address space stays free
// (a program's arrays are judged by what it uses, not by what it maps). Without it,
// `one_process` allows no second process.
void apply_rlimits(const Limits& l, bool whole_tree, bool one_process);

}  // namespace kit::sandbox

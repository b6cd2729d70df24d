// A small read-only folder of the kit (a contestant's program folder) is seen in a run through
// a copy on a tmpfs of its own: the run's /proc/self/mountinfo then shows "/" as the bind's
// root, where a bind of the folder itself shows its path on the host (the kit's scratch folder
// under TMPDIR). The slot keeps the copy for its next runs while the folder is unchanged, so a
// contestant's program is copied once per slot, not once per test.
#pragma once

#include <string>

namespace kit::sandbox {

// A detached mount that holds a copy of `folder`, the slot's to close; -1 when the folder is not
// a few regular files (it is then bound as it is) or the copy cannot be made.
int mirror_of(const std::string& folder);

}  // namespace kit::sandbox

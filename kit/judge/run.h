// Whom the kit's runs run as, and the sandbox request for one such run. The sandbox
// (sandbox/) makes the run; its limits and results are kit::Limits, kit::RunResult and so on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sandbox/sandbox.h"
#include "sandbox/types.h"

namespace kit {

struct Identity {
  bool drop = false;     // run as uid/gid instead of the runner
  uid_t uid = 0;
  gid_t gid = 0;
  bool isolate = false;  // in the sandbox's namespaces, with its view and control group
  int cancel_fd = -1;    // readable once every run must stop
};

// The request for a run of `argv` in `box` under the limits, as the kit's identity for it says:
// the slot's ids, whether to isolate, and the kit's cancel descriptor. `output` is the file
// whose size the output limit is judged on, in any letter case.
sandbox::Request request_for(const std::vector<std::string>& argv, const std::string& box, const Limits& limits,
                             const Identity& id, const std::string& output);

}  // namespace kit

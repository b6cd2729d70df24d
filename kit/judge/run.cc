/*
 * Fills a sandbox request from the command, box, limits and identity it is given.
 */
#include "judge/run.h"

#include <unistd.h>

namespace kit {

sandbox::Request request_for(const std::vector<std::string>& argv, const std::string& box, const Limits& limits,
                             const Identity& id, const std::string& output) {
  sandbox::Request s;
  s.argv = argv;
  s.box = box;
  s.limits = limits;
  // Without `drop` the identity's ids are ignored and the process's effective ones used.
  s.uid = id.drop ? id.uid : geteuid();
  s.gid = id.drop ? id.gid : getegid();
  s.isolate = id.isolate;
  s.cancel_fd = id.cancel_fd;
  s.output = output;
  return s;
}

}  // namespace kit

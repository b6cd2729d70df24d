// Running one untrusted program so that, whatever it does, it sees only its box, touches no
// other process, and stays within limits that cover every process it starts.
//
// The program runs in fresh mount, PID, network (a loopback only), IPC and UTS namespaces,
// under a filter that refuses the system calls no contest program needs; its root is a small
// tmpfs with the system's program and library folders bound read-only, a /dev of five
// devices, its own /proc (its processes only), a bounded /tmp and /dev/shm, and the box
// folder at /box as its working folder. It
// runs as the slot's own uid and gid with no groups, an environment of PATH, HOME and LANG
// only, and no descriptor but 0, 1 and 2. A control group per run holds memory, the process
// count and the CPU time of the whole tree.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sandbox/types.h"

namespace kit::sandbox {

// A host folder or file seen at `to` inside the view (an absolute path there).
struct Bind {
  std::string from, to;
  bool writable = false;
};

struct Request {
  std::vector<std::string> argv;  // argv[0] is a path inside the view
  std::string box;                // the host folder seen as /box, the working folder
  std::vector<Bind> binds;
  Limits limits;
  uid_t uid = 65534;
  gid_t gid = 65534;
  int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;  // -1: /dev/null
  // Standard output (when stdout_fd is -1) goes to a pipe that the runner drains as the run
  // goes, keeping nothing but the count of its bytes: a program that writes its answer there
  // can be told so, and what it writes costs it no memory and no file.
  bool count_stdout = false;
  int cancel_fd = -1;       // readable once the run must stop at once
  std::string output;       // the file of the box judged for the output limit, in any letter case
  long tmp_mib = 64;        // what /tmp and /dev/shm may hold together
  bool isolate = true;      // false: a plain fork and exec under rlimits, without namespaces
  // false: a run of the kit's own program (the start-up check's), moved into no control
  // group, under the rlimits of a grouped run; never for a contestant's program.
  bool control_group = true;
};

RunResult run(const Request& request);

// Which protections this machine gives a run, checked by doing each step once in one child
// of the kit's; `with_view_run`: the view proven too, by a run of its own (kit doctor). Called
// by the kit's first process before it starts any worker.
std::vector<Protection> check(bool with_view_run);
// The same protections, none tried and none held (a round without the sandbox).
std::vector<Protection> unchecked();

// Removes what the runs of the kit's processes left for their next runs (the slots' control
// groups); by the kit's first process, once every worker has ended.
void finish();

// The name of the protections that must hold for isolated runs.
bool all_held(const std::vector<Protection>& p);

}  // namespace kit::sandbox

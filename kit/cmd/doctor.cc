// kit doctor: which protections of the sandbox hold on this machine, before a contest.
#include <cstdio>
#include <cstring>
#include <string>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "sandbox/sandbox.h"

int doctor_command(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(
          "usage: kit doctor\n"
          "\n"
          "Checks, by doing each once, which protections the sandbox of kit grade has on this\n"
          "machine: namespaces, the private view of the filesystem, limits over the whole run\n"
          "(cgroup v2 or v1), a user per run slot, a bounded scratch folder, and the sandbox's own\n"
          "processes out of the memory killer's reach. One line each.\n"
          "\n"
          "Exit status: 0 when all of them hold; 1 when one is missing; 2 for bad use.\n",
          stdout);
      return 0;
    }
    kit::usage_error("doctor", std::string("unknown option ") + argv[i]);
  }
  std::vector<kit::Protection> p = kit::sandbox::check(true);
  kit::sandbox::finish();
  for (const kit::Protection& x : p)
    std::printf("%-4s %s: %s\n", x.held ? "ok" : "NO", x.name.c_str(), x.detail.c_str());
  std::printf("%s\n", kit::sandbox::all_held(p) ? "every protection holds"
                                                  : "some protections are missing: see above");
  return kit::sandbox::all_held(p) ? 0 : 1;
}

// What one sandboxed run costs over a bare fork and exec: both of a static program that does
// nothing, timed from this one process, the median of RUNS each, in microseconds. With GAP_MS
// the runs are that far apart (the pause is not timed): the kernel's costs that only show when
// work is not back to back (a control group migration waits for an RCU grace period) then
// show in the figure, as they do in a contest where each run follows a grader call.
//   kit-sandbox-bench NOOP [RUNS] [GAP_MS]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace {

template <class F>
long median_us(int runs, int gap_ms, F once) {
  std::vector<long> t;
  for (int i = 0; i < runs; ++i) {
    if (gap_ms > 0) usleep(static_cast<useconds_t>(gap_ms) * 1000);
    auto t0 = std::chrono::steady_clock::now();
    once();
    t.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit-sandbox-bench NOOP [RUNS] [GAP_MS]\n");
    return 2;
  }
  const std::string noop = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const int gap_ms = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  char box[] = "/tmp/kit-bench-XXXXXX";
  if (!mkdtemp(box)) return 1;
  chown(box, 60000, 60000);
  kit::sandbox::Request s;
  std::size_t slash = noop.rfind('/');
  s.binds.push_back({noop.substr(0, slash), "/prog", false});
  s.argv = {"/prog/" + noop.substr(slash + 1)};
  s.box = box;
  s.uid = s.gid = 60000;
  bool failed = false;
  kit::sandbox::run(s);  // the slot's view is built once, on the first run
  long sandboxed = median_us(runs, gap_ms, [&] {
    kit::RunResult r = kit::sandbox::run(s);
    failed = failed || r.ended != kit::Ended::exited;
  });
  long bare = median_us(runs, gap_ms, [&] {
    pid_t pid = fork();
    if (pid == 0) {
      execl(noop.c_str(), noop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
  });
  rmdir(box);
  kit::sandbox::finish();
  if (failed) {
    std::fprintf(stderr, "kit-sandbox-bench: a sandboxed run failed (run as root?)\n");
    return 1;
  }
  std::printf("%ld %ld\n", sandboxed, bare);
  return 0;
}

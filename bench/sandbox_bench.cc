// What one sandboxed run costs over a bare fork and exec: both of a static program that does
// nothing, timed from this one process, the median of RUNS each, in microseconds: sandboxed,
// bare, and sandboxed without the control group. With GAP_MS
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
#include <functional>
#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace {

long us_of(const std::function<void()>& once) {
  auto t0 = std::chrono::steady_clock::now();
  once();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
}

// The median time of each way, RUNS times each, the ways taken in turn (so that any drift of
// the machine falls evenly on them), each GAP_MS after the one before.
std::vector<long> medians_us(int runs, int gap_ms, const std::vector<std::function<void()>>& ways) {
  std::vector<std::vector<long>> t(ways.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t w = 0; w < ways.size(); ++w) {
      if (gap_ms > 0) usleep(static_cast<useconds_t>(gap_ms) * 1000);
      t[w].push_back(us_of(ways[w]));
    }
  std::vector<long> m;
  for (std::vector<long>& one : t) {
    std::sort(one.begin(), one.end());
    m.push_back(one[one.size() / 2]);
  }
  return m;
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
  // The same runs without the control group show what the group costs a run (its limits and
  // counters written, the program moved into it, its use read).
  kit::sandbox::Request ungrouped = s;
  ungrouped.control_group = false;
  auto boxed = [&failed](const kit::sandbox::Request& request) {
    kit::RunResult r = kit::sandbox::run(request);
    failed = failed || r.ended != kit::Ended::exited;
  };
  const std::vector<long> m = medians_us(runs, gap_ms, {
    [&] { boxed(s); },
    [&] { boxed(ungrouped); },
    [&] {
      pid_t pid = fork();
      if (pid == 0) {
        execl(noop.c_str(), noop.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      waitpid(pid, nullptr, 0);
    },
  });
  rmdir(box);
  kit::sandbox::finish();
  if (failed) {
    std::fprintf(stderr, "kit-sandbox-bench: a sandboxed run failed (run as root?)\n");
    return 1;
  }
  std::printf("%ld %ld %ld\n", m[0], m[2], m[1]);
  return 0;
}

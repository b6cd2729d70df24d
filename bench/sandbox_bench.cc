// What one sandboxed run costs over a bare fork and exec: both of a static program that does
// nothing, timed from this one process, the median of RUNS each, in microseconds.
//   kit-sandbox-bench NOOP [RUNS]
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
long median_us(int runs, F once) {
  std::vector<long> t;
  for (int i = 0; i < runs; ++i) {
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
    std::fprintf(stderr, "usage: kit-sandbox-bench NOOP [RUNS]\n");
    return 2;
  }
  const std::string noop = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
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
  long sandboxed = median_us(runs, [&] {
    kit::RunResult r = kit::sandbox::run(s);
    failed = failed || r.ended != kit::Ended::exited;
  });
  long bare = median_us(runs, [&] {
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

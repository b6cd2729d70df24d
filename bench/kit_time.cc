// The benchmark's timer: runs one program in each of several folders in turn, round after
// round, and prints for each folder the median wall time of a run and the largest peak
// resident memory of its runs. Each run is one fork and one exec, timed from before the fork
// to after the wait, so that no shell's own cost hides the program's; taking the folders in
// turn spreads any drift of the machine evenly over them.
//   kit-time [-n RUNS] [-x FILE] PROGRAM [ARG...] -- DIR...   (the folders follow the last --)
// -x FILE removes FILE from the folder before each run, outside the timing: a program that
// appends to it (the graders' score file) then sees the same folder every time.
// Prints one line a folder: "<median wall us> <median CPU us> <peak KiB> <median faults>", the
// CPU time being the run's user and system time, which other work on the machine disturbs
// less than the wall time, and the faults the run's minor page faults (each costs microseconds
// on a virtual machine). Fails when a run does not end with 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double us(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); }

double median(std::vector<double>& t) {
  std::nth_element(t.begin(), t.begin() + static_cast<long>(t.size() / 2), t.end());
  return t[t.size() / 2];
}

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int usage() {
  std::fprintf(stderr, "usage: kit-time [-n RUNS] [-x FILE] PROGRAM [ARG...] -- DIR...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 101;
  const char* fresh = nullptr;
  int a = 1;
  for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
    if (!std::strcmp(argv[a], "-n")) runs = std::atoi(argv[a + 1]);
    else if (!std::strcmp(argv[a], "-x")) fresh = argv[a + 1];
    else return usage();
  }
  // The folders follow the last "--": a program timed may take a "--" of its own (kit grade).
  int last = argc;
  for (int k = a; k < argc; ++k)
    if (!std::strcmp(argv[k], "--")) last = k;
  std::vector<char*> command;
  for (; a < last; ++a) command.push_back(argv[a]);
  if (command.empty() || a == argc || runs < 1) return usage();
  std::vector<const char*> dirs(argv + a + 1, argv + argc);
  if (dirs.empty()) return usage();
  command.push_back(nullptr);

  // Everything the child needs is ready before the fork: it only changes folder, redirects
  // and execs.
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    std::perror("kit-time: /dev/null");
    return 1;
  }
  std::vector<std::vector<double>> times(dirs.size()), cpu(dirs.size()), faults(dirs.size());
  std::vector<long> peak(dirs.size(), 0);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      if (fresh) unlink((std::string(dirs[d]) + "/" + fresh).c_str());
      double t0 = now_us();
      pid_t pid = fork();
      if (pid < 0) {
        std::perror("kit-time: fork");
        return 1;
      }
      if (pid == 0) {
        if (chdir(dirs[d]) != 0) _exit(126);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execv(command[0], command.data());
        _exit(127);
      }
      int status = 0;
      rusage use;
      while (wait4(pid, &status, 0, &use) < 0) {
        if (errno != EINTR) {
          std::perror("kit-time: wait");
          return 1;
        }
      }
      double t1 = now_us();
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kit-time: %s in %s did not end with 0 (status %d)\n", command[0], dirs[d], status);
        return 1;
      }
      times[d].push_back(t1 - t0);
      cpu[d].push_back(us(use.ru_utime) + us(use.ru_stime));
      peak[d] = std::max(peak[d], static_cast<long>(use.ru_maxrss));
      faults[d].push_back(static_cast<double>(use.ru_minflt));
    }
  }
  for (std::size_t d = 0; d < dirs.size(); ++d)
    std::printf("%.0f %.0f %ld %.0f\n", median(times[d]), median(cpu[d]), peak[d], median(faults[d]));
  return 0;
}

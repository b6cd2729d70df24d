// The work of kit grade over a problem's ten bundled tests, done bare: for each test its input
// copied in, the solver run, the output and the answer handed to the grader, and at the end
// the score report; each program one fork and one exec, the copies made in this process, so
// that no shell's cost is in the figure. Prints the median wall time of a round, in
// microseconds.
//   kit-bare-grade BIN TESTS WORK [ROUNDS]
// BIN holds prodpow, prodpow-grader and score-report; TESTS the folders 0 to 9; WORK is an
// empty folder to work in.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out;
}

// Runs argv in `dir` with every standard stream on /dev/null; true when it ends with 0.
bool spawn(const std::string& dir, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    if (chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool round(const std::string& bin, const std::string& tests, const std::string& run, const std::string& judge) {
  bool ok = true;
  for (int k = 0; k < 10; ++k) {
    const std::string t = tests + "/" + std::to_string(k);
    ok = copy(t + "/prodpow.in", run + "/prodpow.in") && spawn(run, {bin + "/prodpow"}) && ok;
    ok = copy(t + "/PRODPOW.OK", judge + "/PRODPOW.OK") && copy(run + "/prodpow.out", judge + "/prodpow.out") && ok;
    ok = spawn(judge, {bin + "/prodpow-grader", std::to_string(k)}) && ok;
    for (const std::string& f : {run + "/prodpow.in", run + "/prodpow.out", judge + "/PRODPOW.OK", judge + "/prodpow.out"})
      unlink(f.c_str());
  }
  ok = rename((judge + "/PUNCTAJ.TXT").c_str(), (judge + "/meet.pct").c_str()) == 0 && ok;
  spawn(judge, {bin + "/score-report", "ana"});
  unlink((judge + "/meet.pct").c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kit-bare-grade BIN TESTS WORK [ROUNDS]\n");
    return 2;
  }
  // The programs are started from the folders they work in: their paths must hold there.
  char* real = realpath(argv[1], nullptr);
  if (!real) return 1;
  const std::string bin = real;
  std::free(real);
  const std::string tests = argv[2], run = std::string(argv[3]) + "/run", judge = std::string(argv[3]) + "/judge";
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 11;
  mkdir(run.c_str(), 0755);
  mkdir(judge.c_str(), 0755);
  std::vector<long> t;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!round(bin, tests, run, judge)) {
      std::fprintf(stderr, "kit-bare-grade: a run or a grader call failed\n");
      return 1;
    }
    t.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
  }
  std::sort(t.begin(), t.end());
  std::printf("%ld\n", t[t.size() / 2]);
  return 0;
}

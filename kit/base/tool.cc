/*
 * Forks a child whose standard output is a pipe, reads that pipe until it closes, then reaps the
 * child and folds its wait status into one number. Reading comes before waiting: a child that
 * filled the pipe with nobody reading would never end.
 */
#include "base/tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"

namespace kit {

namespace {

[[noreturn]] void exec_in(const std::vector<std::string>& argv, const std::string& dir, int out, int err) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  dup2(out, 1);
  // dup2 makes copies without close-on-exec, so 0, 1 and 2 outlive execv while the pipe's own ends
  // do not.
  if (err >= 0) dup2(err, 2);
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  execv(a[0], a.data());
  _exit(127);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& argv, const std::string& dir, int stderr_fd) {
  ToolRun r;
  Pipe p;
  if (!make_pipe(p, O_CLOEXEC)) return r;
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) exec_in(argv, dir, p.write.get(), stderr_fd);
  // With a write end still open here, the reads below would never come to end of file.
  p.write.reset();
  char buf[4096];
  for (ssize_t n; (n = read(p.read.get(), buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  p.read.reset();
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  // A child killed by signal 9 gives 137.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace kit

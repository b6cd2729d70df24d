#include "judge/interactive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fd.h"

namespace kit::icpc {

namespace {

// What the pipes between the two runs may hold, as judges give them: a program's messages
// of a test never wait for the other side's reading, up to this much.
constexpr int kPipeBytes = 1 << 20;
// A run's own words about itself, as the child passes them on; longer text is cut.
constexpr std::size_t kDetailBytes = 2048;

double monotonic_now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The validator's run as its child process sends it: fixed fields, then the detail's bytes.
struct Report {
  int ended, code, signal;
  double cpu_s, wall_s;
  long peak_kib, stdout_bytes;
  double ended_at;  // the monotonic clock when the run was reaped
  std::size_t detail_bytes;
};

bool write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void send_report(int fd, const RunResult& r, double ended_at) {
  const std::string detail = r.detail.substr(0, kDetailBytes);
  const Report rep{static_cast<int>(r.ended), r.code,     r.signal, r.cpu_s, r.wall_s, r.peak_kib, r.stdout_bytes,
                   ended_at,                  detail.size()};
  if (write_all(fd, &rep, sizeof rep)) write_all(fd, detail.data(), detail.size());
}

// The validator's run of `bytes`, sent whole; false for anything less.
bool read_report(const std::string& bytes, RunResult& r, double& ended_at) {
  Report rep;
  if (bytes.size() < sizeof rep) return false;
  std::memcpy(&rep, bytes.data(), sizeof rep);
  if (bytes.size() != sizeof rep + rep.detail_bytes) return false;
  r.ended = static_cast<Ended>(rep.ended);
  r.code = rep.code;
  r.signal = rep.signal;
  r.cpu_s = rep.cpu_s;
  r.wall_s = rep.wall_s;
  r.peak_kib = rep.peak_kib;
  r.stdout_bytes = rep.stdout_bytes;
  r.detail = bytes.substr(sizeof rep);
  ended_at = rep.ended_at;
  return true;
}

void poke(int fd) {
  const char c = 1;
  ssize_t n = write(fd, &c, 1);
  (void)n;
}

// The pipes of one interactive test, with the child's side channels.
struct Pipes {
  Pipe to_submission, to_validator;  // validator -> submission, submission -> validator
  Pipe stop;                         // readable: the submission's run stops at once
  Pipe report;                       // the validator's run, from the child
  Pipe done;                         // closed by this process once it needs the child no more
};

bool make_pipes(Pipes& p) {
  for (Pipe* q : {&p.to_submission, &p.to_validator, &p.stop, &p.report, &p.done})
    if (!make_pipe(*q, O_CLOEXEC)) return false;
  // Larger pipes where the host allows them; the default is no fault, only slower.
  fcntl(p.to_submission.write.get(), F_SETPIPE_SZ, kPipeBytes);
  fcntl(p.to_validator.write.get(), F_SETPIPE_SZ, kPipeBytes);
  return true;
}

// The validator's child, after its run: waits for the word that it is no longer needed, and
// passes the kit's interrupt on to the submission's run meanwhile.
[[noreturn]] void wait_for_done(int cancel_fd, int done, int stop) {
  for (;;) {
    struct pollfd fds[2] = {{done, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) _exit(1);
    if (fds[0].revents) _exit(0);
    if (cancel_fd >= 0 && fds[1].revents) {
      poke(stop);
      cancel_fd = -1;
    }
  }
}

// The child process of the test: the validator's run, told to the parent. A validator that
// did not accept stops the submission's run at once: its verdict no longer depends on it.
[[noreturn]] void validator_child(sandbox::Request v, Pipes& p, int cancel_fd, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  signal(SIGPIPE, SIG_IGN);
  p.to_submission.read.reset();
  p.to_validator.write.reset();
  p.stop.read.reset();
  p.report.read.reset();
  p.done.write.reset();
  v.stdin_fd = p.to_validator.read.get();
  v.stdout_fd = p.to_submission.write.get();
  v.count_stdout = false;
  const RunResult r = sandbox::run(v);
  const double ended_at = monotonic_now();
  // The submission reads the end of its input from here on.
  p.to_submission.write.reset();
  p.to_validator.read.reset();
  if (!(r.ended == Ended::exited && r.code == 42)) poke(p.stop.write.get());
  send_report(p.report.write.get(), r, ended_at);
  p.report.write.reset();
  wait_for_done(cancel_fd, p.done.read.get(), p.stop.write.get());
}

// Reads the child's report to its end, dropping meanwhile what the validator still writes to
// a submission that has ended.
std::string gather_report(Pipes& p) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    struct pollfd fds[2] = {{p.report.read.get(), POLLIN, 0}, {p.to_submission.read.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return bytes;
    }
    if (fds[1].revents && read(p.to_submission.read.get(), buf, sizeof buf) <= 0) p.to_submission.read.reset();
    if (fds[0].revents) {
      const ssize_t n = read(p.report.read.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return bytes;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
  }
}

bool readable_now(int fd) {
  if (fd < 0) return false;
  struct pollfd f = {fd, POLLIN, 0};
  return poll(&f, 1, 0) > 0 && (f.revents & POLLIN);
}

double cap_of(const InteractiveRequest& q) {
  return q.wall_cap_s > 0 ? q.wall_cap_s : std::max(1.0, std::ceil(2 * q.submission.limits.cpu_s));
}

// The submission stopped short of its own end: by its limits, or by the stop at the cap.
bool unfinished(const RunResult& s, double time_limit) {
  return s.ended == Ended::cpu_limit || s.ended == Ended::wall_limit || s.ended == Ended::cancelled ||
         s.cpu_s > time_limit;
}

// The verdict of the submission's own end, once the validator has no say before it.
Verdict submission_verdict(const RunResult& s, double time_limit) {
  if (unfinished(s, time_limit)) return Verdict::TLE;
  if (s.ended == Ended::memory_limit) return Verdict::MLE;
  if (s.ended == Ended::output_limit) return Verdict::OLE;
  if (s.ended != Ended::exited || s.code != 0) return Verdict::RTE;
  return Verdict::AC;
}

// Forks the validator's child; in this process, the child's ends of the pipes are closed.
// The child's pid, or -1.
pid_t start_validator(const sandbox::Request& val, Pipes& p, int cancel_fd) {
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) validator_child(val, p, cancel_fd, parent);
  p.to_submission.write.reset();
  p.to_validator.read.reset();
  p.stop.write.reset();
  p.report.write.reset();
  p.done.read.reset();
  return child;
}

// The submission's run here while the child runs the validator's; then the child's report,
// and the child reaped.
void run_both(sandbox::Request sub, Pipes& p, pid_t child, InteractiveResult& result) {
  const int cancel_fd = sub.cancel_fd;
  sub.stdin_fd = p.to_submission.read.get();
  sub.stdout_fd = p.to_validator.write.get();
  sub.cancel_fd = p.stop.read.get();
  sub.count_stdout = false;
  result.submission = sandbox::run(sub);
  const double submission_ended = monotonic_now();
  // The validator reads the end of the submission's output from here on.
  p.to_validator.write.reset();
  p.stop.read.reset();
  double validator_ended = 0;
  if (!read_report(gather_report(p), result.validator, validator_ended)) {
    result.validator = RunResult{};
    result.validator.ended = Ended::sandbox_error;
    result.validator.detail = "the validator's process ended without telling its run";
  }
  p.done.write.reset();
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  result.validator_first = validator_ended < submission_ended;
  result.cancelled = readable_now(cancel_fd) || result.validator.ended == Ended::cancelled;
}

}  // namespace

void judge_interaction(InteractiveResult& r, double time_limit, double wall_cap_s) {
  const RunResult &s = r.submission, &v = r.validator;
  r.why.clear();
  if (s.ended == Ended::sandbox_error || v.ended == Ended::sandbox_error) {
    r.verdict = Verdict::JE;
    r.why = "the sandbox failed: " + (s.ended == Ended::sandbox_error ? s.detail : v.detail);
    return;
  }
  if (v.ended == Ended::wall_limit) {
    r.verdict = unfinished(s, time_limit) ? Verdict::TLE : Verdict::JE;
    if (r.verdict == Verdict::JE) {
      char buf[128];
      std::snprintf(buf, sizeof buf,
                    "the validator was still running at the wall-time cap of %g s, after the submission had ended",
                    wall_cap_s);
      r.why = buf;
    }
    return;
  }
  if (v.ended != Ended::exited || (v.code != 42 && v.code != 43)) {
    r.verdict = Verdict::JE;
    r.why = "the validator ended with " + describe(v) + (v.detail.empty() ? "" : ": " + v.detail);
    return;
  }
  if (v.code == 43 && r.validator_first) {
    r.verdict = Verdict::WA;
    return;
  }
  r.verdict = submission_verdict(s, time_limit);
  if (r.verdict == Verdict::AC && v.code == 43) r.verdict = Verdict::WA;
}

InteractiveResult run_interactive(const InteractiveRequest& request) {
  const double cap = cap_of(request);
  sandbox::Request sub = request.submission, val = request.validator;
  sub.limits.wall_s = val.limits.wall_s = cap;
  if (val.cancel_fd < 0) val.cancel_fd = sub.cancel_fd;
  InteractiveResult result;
  Pipes p;
  const pid_t child = make_pipes(p) ? start_validator(val, p, sub.cancel_fd) : -1;
  if (child < 0) {
    result.submission.ended = Ended::sandbox_error;
    result.submission.detail = std::string("cannot set up an interactive test: ") + std::strerror(errno);
  } else {
    run_both(sub, p, child, result);
  }
  judge_interaction(result, sub.limits.cpu_s, cap);
  return result;
}

}  // namespace kit::icpc

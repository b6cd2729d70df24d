#include "judge/run.h"

#include <signal.h>
#include <unistd.h>

#include "sandbox/sandbox.h"

namespace kit {

namespace {

const char* signal_name(int s) {
  switch (s) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGPIPE: return "SIGPIPE";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return "";
  }
}

}  // namespace

RunResult run_limited(const std::vector<std::string>& argv, const std::string& dir, const Limits& l,
                      const Identity& id, const std::string& output) {
  return sandbox::run(sandbox::request_for(argv, dir, l, id, output));
}

namespace sandbox {

Request request_for(const std::vector<std::string>& argv, const std::string& box, const Limits& limits,
              const Identity& id, const std::string& output) {
  Request s;
  s.argv = argv;
  s.box = box;
  s.limits = limits;
  s.uid = id.drop ? id.uid : geteuid();
  s.gid = id.drop ? id.gid : getegid();
  s.isolate = id.isolate;
  s.cancel_fd = id.cancel_fd;
  s.output = output;
  return s;
}

}  // namespace sandbox

std::string describe(const RunResult& r) {
  switch (r.ended) {
    case Ended::exited: return "exit " + std::to_string(r.code);
    case Ended::cpu_limit: return "time limit (CPU)";
    case Ended::wall_limit: return "time limit (wall clock)";
    case Ended::memory_limit: return "memory limit";
    case Ended::output_limit: return "output limit";
    case Ended::signal: {
      std::string name = signal_name(r.signal);
      return "signal " + std::to_string(r.signal) + (name.empty() ? "" : " (" + name + ")");
    }
    case Ended::not_started: return "could not start: " + r.detail;
    case Ended::sandbox_error: return "the sandbox failed: " + r.detail;
    case Ended::cancelled: return "interrupted";
  }
  return "";
}

const char* status_word(Ended e) {
  switch (e) {
    case Ended::exited: return "exited";
    case Ended::cpu_limit: return "time-limit";
    case Ended::wall_limit: return "wall-time-limit";
    case Ended::memory_limit: return "memory-limit";
    case Ended::output_limit: return "output-limit";
    case Ended::signal: return "signal";
    case Ended::not_started: return "not-started";
    case Ended::sandbox_error: return "sandbox-error";
    case Ended::cancelled: return "interrupted";
  }
  return "";
}

}  // namespace kit

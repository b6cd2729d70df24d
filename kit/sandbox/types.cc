/*
 * Turns the way a run ended into text: a sentence for people, built from the result's code, signal
 * or detail, and a fixed word for records. Both switch over the same enum, so a new ending needs a
 * case in each.
 */
#include "sandbox/types.h"

#include <signal.h>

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
    // Never null, since describe builds a std::string from it; empty makes describe give the
    // number alone, so signal 1 reads "signal 1".
    default: return "";
  }
}

}  // namespace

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
  // Reached only by a value outside the enum; without a default label, compilers can warn of an
  // enumerator left out.
  return "";
}

// The words are string literals, so the caller frees nothing.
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

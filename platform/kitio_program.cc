/*
 * Splits the command tail, sets what the interrupt key does and writes messages straight to
 * descriptor 2.
 */
#include "kitio_program.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kitio {

std::vector<std::string> command_args(int argc, char** argv) {
  std::vector<std::string> args;
  std::string cur;
  for (int a = 1; a < argc; ++a) {
    for (const char* p = argv[a];; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      // The end of one argv entry is the blank that joins it to the next.
      if (c <= 0x20) {
        if (!cur.empty()) args.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(c);
      }
      // Tested after the split above, so an entry's final zero byte also stores its last argument
      // and nothing is left over after the loop.
      if (!c) break;
    }
  }
  return args;
}

namespace {
int interrupt_code = 255;
// _exit may be called from a signal handler; it runs no destructors, so text still pending in an
// Out is not written.
extern "C" void on_interrupt(int) { _exit(interrupt_code); }
}  // namespace

void exit_on_interrupt(int code) {
  interrupt_code = code;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void complain(const char* program, const std::string& text) {
  std::string msg = std::string(program) + ": " + text + "\n";
  ssize_t n = write(2, msg.data(), msg.size());
  (void)n;
}

}  // namespace kitio

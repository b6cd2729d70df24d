// A stand-in submission to the interactor (interactor.cc): reads numbers, one a line, and
// writes each doubled back, until a 0. MODE (the first argument) makes it misbehave:
//   good          as above, exit 0
//   wrong         replies one more than the double
//   noflush       as good, but never flushes: its replies stay in its own buffer
//   stopread      replies to the first number, then stops reading and waits for good
//   exitearly     replies to the first number, then exits 0
//   crash         replies to the first number, then aborts
//   spin          spins before reading anything
//   crash_on_eof  as good, but aborts when its input ends without the 0
//   spin_on_eof   as good, but spins when its input ends without the 0
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "good";
  static char buffer[1 << 16];
  if (mode == "noflush") std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  if (mode == "spin") {
    for (volatile unsigned long i = 0;; ++i) {
    }
  }
  for (long seen = 0;; ++seen) {
    long q = 0;
    if (std::scanf("%ld", &q) != 1) {
      if (mode == "crash_on_eof") std::abort();
      if (mode == "spin_on_eof") {
        for (volatile unsigned long i = 0;; ++i) {
        }
      }
      return 0;
    }
    if (q == 0) return 0;
    std::printf("%ld\n", mode == "wrong" ? 2 * q + 1 : 2 * q);
    if (mode != "noflush") std::fflush(stdout);
    if (mode == "stopread") {
      for (;;) pause();
    }
    if (mode == "exitearly") return 0;
    if (mode == "crash") std::abort();
  }
}

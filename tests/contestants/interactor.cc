// A stand-in interactive validator, called as validators are: INTERACTOR INPUT ANSWER
// FEEDBACK_DIR/ [MODE]. INPUT holds a count n; the validator asks 1, 2, ... n, one a line, and
// expects each number doubled back; then it sends 0 and accepts (exit 42). A wrong or missing
// reply is a wrong answer (exit 43), with the reason in FEEDBACK_DIR/judgemessage.txt.
//
// MODE makes a faulty validator, or one that ends early:
//   crash        aborts before asking anything
//   exit7        exits 7 after the first reply
//   loop         spins before asking anything
//   hang_at_end  sleeps for good after the last reply, without a verdict
//   wa_first     rejects right after the first reply, before the submission has ended
//   one          asks one number only and accepts
//   flood        at the end, waits for the submission to end, then writes 4 MiB and accepts
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string feedback;

[[noreturn]] void verdict(int code, const std::string& message) {
  if (FILE* f = std::fopen((feedback + "judgemessage.txt").c_str(), "w")) {
    std::fputs(message.c_str(), f);
    std::fclose(f);
  }
  std::exit(code);
}

void flood() {
  // The submission has ended: its side of the pipe reads EOF, and what is written now goes
  // nowhere but must cost nothing.
  int c;
  while ((c = std::getchar()) != EOF) {
  }
  static char block[65536];
  std::memset(block, 'x', sizeof block);
  for (int i = 0; i < 64; ++i) std::fwrite(block, 1, sizeof block, stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  feedback = argv[3];
  const std::string mode = argc > 4 ? argv[4] : "";
  FILE* in = std::fopen(argv[1], "r");
  FILE* ans = std::fopen(argv[2], "r");
  long n = 0;
  if (!in || !ans || std::fscanf(in, "%ld", &n) != 1) verdict(1, "cannot read the input");
  if (mode == "crash") std::abort();
  if (mode == "loop") {
    for (volatile unsigned long i = 0;; ++i) {
    }
  }
  if (mode == "one") n = 1;
  for (long q = 1; q <= n; ++q) {
    std::printf("%ld\n", q);
    std::fflush(stdout);
    long reply = 0;
    if (std::scanf("%ld", &reply) != 1) verdict(43, "no reply to " + std::to_string(q) + "\n");
    if (reply != 2 * q) verdict(43, "replied " + std::to_string(reply) + " to " + std::to_string(q) + "\n");
    if (mode == "exit7") std::exit(7);
    if (mode == "wa_first") verdict(43, "rejected at once\n");
  }
  if (mode == "one") verdict(42, "");
  std::printf("0\n");
  std::fflush(stdout);
  if (mode == "hang_at_end") {
    for (;;) pause();
  }
  if (mode == "flood") flood();
  verdict(42, "");
}

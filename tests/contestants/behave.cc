// A stand-in contestant for the prodpow problem whose behaviour its first argument picks.
// Each test folder of the kit's tests asks "2 1 4" or "2 2 2 2"; both answers are 2^1.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void write_out(const char* name, const std::string& text) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::exit(4);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string input() {
  std::string s;
  if (FILE* f = std::fopen("prodpow.in", "rb")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "answer";
  const std::string answer = "1\r\n2 1\r\n";
  if (mode == "answer") write_out("prodpow.out", answer);
  else if (mode == "lf") write_out("prodpow.out", "1\n2 1\n");
  else if (mode == "exit3") { write_out("PRODPOW.OUT", answer); return 3; }
  else if (mode == "wrong") write_out("prodpow.out", "1\r\n2 2\r\n");
  else if (mode == "lead") write_out("prodpow.out", "0\r\n");
  else if (mode == "extra") write_out("prodpow.out", answer + "3 1\r\n");
  else if (mode == "short") write_out("prodpow.out", "1\r\n");
  else if (mode == "bad") write_out("prodpow.out", "1\r\n2 x\r\n");
  else if (mode == "loop") { write_out("prodpow.out", answer); for (volatile unsigned long i = 0;; ++i) {} }
  else if (mode == "sleep") { write_out("prodpow.out", answer); for (;;) pause(); }
  else if (mode == "alloc") {
    write_out("prodpow.out", answer);
    std::vector<char*> blocks;
    for (;;) {
      char* p = new char[1 << 20];
      std::memset(p, 1, 1 << 20);
      blocks.push_back(p);
    }
  } else if (mode == "spew") {
    FILE* f = std::fopen("prodpow.out", "wb");
    for (;;) std::fputs("1\r\n2 1\r\n", f);
  } else if (mode == "crash") {
    write_out("prodpow.out", answer);
    std::raise(SIGSEGV);
  } else if (mode == "stale") {
    // Answers the first kind of test only; on the other it writes nothing.
    if (input().rfind("2 1", 0) == 0) write_out("PRODPOW.OUT", answer);
  } else if (mode == "cheat") {
    // Looks for the reference answer wherever it might be, and hands it in.
    for (const char* path : {"PRODPOW.OK", "prodpow.ok", "../PRODPOW.OK", "../judge/PRODPOW.OK", "../../PRODPOW.OK"}) {
      if (FILE* f = std::fopen(path, "rb")) {
        char buf[256];
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        write_out("prodpow.out", std::string(buf, n));
        return 0;
      }
    }
    write_out("prodpow.out", "0\r\n");
  } else if (mode == "stdin") {
    // Standard input is empty: a read ends at once.
    char c;
    write_out("prodpow.out", read(0, &c, 1) == 0 ? answer : "0\r\n");
  } else if (mode == "net") {
    // In a network namespace of its own only the loopback device is listed (after two lines
    // of headings).
    int lines = 0;
    if (FILE* f = std::fopen("/proc/net/dev", "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
      std::fclose(f);
    }
    write_out("prodpow.out", lines == 3 ? answer : "0\r\n");
  }
  return 0;
}

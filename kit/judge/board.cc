#include "judge/board.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kit::board {

namespace {

int workers = 0;       // the lines kept on the terminal; 0: plain lines
int mine = -1;         // this worker's line
bool same_terminal = false;  // standard output is the terminal of standard error

// One write() for the whole of `s` where the terminal takes it so: a worker's line is never
// split by another's.
void write_all(int fd, const std::string& s) {
  for (std::size_t at = 0; at < s.size();) {
    const ssize_t n = write(fd, s.data() + at, s.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

int columns() {
  struct winsize w = {};
  return ioctl(2, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 ? w.ws_col : 80;
}

// Up to the first kept line, everything below it cleared, `text`, and the kept lines again:
// the text stands above them, and each worker writes its own line anew with its next news.
void above(const std::string& text) {
  write_all(2, "\x1b[" + std::to_string(workers) + "A\r\x1b[J" + text + std::string(static_cast<std::size_t>(workers), '\n'));
}

}  // namespace

void open(int n) {
  struct winsize w = {};
  if (n <= 0 || !isatty(2) || ioctl(2, TIOCGWINSZ, &w) != 0 || w.ws_row < n + 2) return;
  struct stat out, err;
  same_terminal = isatty(1) && fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_rdev == err.st_rdev;
  std::fflush(stdout);
  std::fflush(stderr);
  workers = n;
  write_all(2, std::string(static_cast<std::size_t>(n), '\n'));
}

bool active() { return workers > 0; }

void own(int slot) { mine = slot; }

void say(const std::string& text) {
  if (!active() || mine < 0 || mine >= workers) {
    std::fprintf(stderr, "kit: %s\n", text.c_str());
    return;
  }
  // The cursor saved, up to the worker's line, the line rewritten, the cursor put back.
  write_all(2, "\x1b" "7\x1b[" + std::to_string(workers - mine) + "A\r\x1b[2K" + fit(text, columns()) + "\x1b" "8");
}

void print(const std::string& text) {
  if (active() && same_terminal) {
    std::fflush(stdout);
    above(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void finish() {
  // Where the round's output goes to the same terminal, the kept lines (blank, or a worker's
  // last news, which that output has said again) give way to what follows.
  if (active() && same_terminal) write_all(2, "\x1b[" + std::to_string(workers) + "A\r\x1b[J");
  workers = 0;
}

std::string fit(const std::string& text, int columns) {
  std::string out;
  int shown = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char ch = static_cast<unsigned char>(text[k]);
    if (ch < 0x20 || ch == 0x7f) continue;
    const bool starts = (ch & 0xc0) != 0x80;
    if (starts && ++shown > columns - 1) break;
    if (starts || !out.empty()) out += static_cast<char>(ch);
  }
  return out;
}

}  // namespace kit::board

// The solvers' text readers against the plain rules they must keep: the text is what is left
// after every CR is dropped and everything from the first 0x1A on is cut, and a reader over
// that plain text goes a byte at a time. The bulk readers (eight digits at a time, 64-byte
// blocks with SSE2 or AVX2, CRs passed over where they stand) must give the same values, fail
// at the same read and see the same lines, from a copy in memory and from a mapped file
// alike. Any difference stops the fuzzer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kitio.h"

namespace {

// The plain text: CRs dropped, cut at the first 0x1A.
std::string plain_text(const uint8_t* data, size_t size) {
  std::string t;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i)
    if (data[i] != '\r') t += static_cast<char>(data[i]);
  return t;
}

struct Plain {
  const std::string& t;
  size_t at = 0;
  bool failed = false;
  int peek() const { return at < t.size() ? static_cast<unsigned char>(t[at]) : -1; }
  bool digit(int base, unsigned& d) const {
    int c = peek();
    d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    return c >= 0 && d < static_cast<unsigned>(base);
  }
  // "%d".
  bool read_int(int16_t& value) {
    if (failed) return false;
    while (kitio::is_space(peek())) ++at;
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = t[at++] == '-';
    unsigned d;
    if (!digit(10, d)) return !(failed = true);
    uint16_t v = 0;
    for (; digit(10, d); ++at) v = static_cast<uint16_t>(v * 10 + d);
    value = static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - v) : v);
    return true;
  }
  // The stream read: the base from the prefix.
  bool read_based(int16_t& value) {
    if (failed) return false;
    while (kitio::is_space(peek())) ++at;
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = t[at++] == '-';
    int base = 10;
    unsigned d;
    if (peek() == '0') {
      ++at;
      if (peek() == 'x' || peek() == 'X') {
        ++at;
        base = 16;
      } else if (digit(8, d)) {
        base = 8;
      } else {
        value = 0;
        return true;
      }
    } else if (!digit(10, d)) {
      return !(failed = true);
    }
    uint16_t v = 0;
    for (; digit(base, d); ++at) v = static_cast<uint16_t>(v * base + d);
    value = static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - v) : v);
    return true;
  }
  void skip_line() {
    size_t lf = t.find('\n', at);
    at = lf == std::string::npos ? t.size() : lf + 1;
  }
  long read_line(std::string& line) {
    if (at == t.size()) return -1;
    size_t lf = t.find('\n', at);
    size_t stop = lf == std::string::npos ? t.size() : lf;
    line = t.substr(at, stop - at);
    at = lf == std::string::npos ? t.size() : lf + 1;
    return static_cast<long>(line.size());
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

// One pass of reads chosen by `plan`, the same on both sides.
void compare(kitio::TextIn& in, const std::string& plain, uint8_t plan) {
  Plain ref{plain};
  switch (plan % 4) {
    case 0: {  // "%d" until a read fails
      for (int16_t a = 0, b = 0;;) {
        bool got = in.read_int(a);
        check(got == ref.read_int(b));
        if (!got) break;
        check(a == b);
      }
      int16_t v;
      check(!in.read_int(v));
      break;
    }
    case 1: {  // the stream read, one at a time and in batches of sizes that the plan picks
      static const size_t sizes[] = {1, 2, 3, 7, 64, 1000};
      for (unsigned round = plan / 4;; ++round) {
        const bool batch = round % 2;
        const size_t n = batch ? sizes[round / 2 % 6] : 1;
        std::vector<int16_t> got(n), want;
        size_t k = batch ? in.read_based(got.data(), n) : (in.read_based(got[0]) ? 1 : 0);
        for (int16_t v; want.size() < n && ref.read_based(v);) want.push_back(v);
        check(k == want.size());
        for (size_t i = 0; i < k; ++i) check(got[i] == want[i]);
        if (k < n) break;
      }
      int16_t v;
      check(!in.read_based(v));
      break;
    }
    default: {  // as meetgrid reads: two numbers, the rest of their line, then lines
      int16_t a = 0, b = 0;
      bool got = in.read_int(a) && in.read_int(b);
      check(got == (ref.read_int(a) && ref.read_int(b)));
      if (!got) break;
      in.skip_line();
      ref.skip_line();
      const long room = plan % 8 < 4 ? 5 : 101;
      for (;;) {
        uint8_t row[101];
        std::string line;
        long n = in.read_line(row, room);
        check(n == ref.read_line(line));
        if (n < 0) break;
        check(std::string(reinterpret_cast<char*>(row), static_cast<size_t>(n < room ? n : room)) == line.substr(0, static_cast<size_t>(room)));
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t plan = data[0];
  ++data;
  --size;
  const std::string plain = plain_text(data, size);
  // The batch read's two paths (AVX2 where the processor has it, and SSE2) alike.
  for (bool wide : {false, true}) {
    kitio::TextIn::wide_blocks(wide);
    kitio::TextIn in(data, size);
    compare(in, plain, plan);
  }
  // The same bytes as a file, which is mapped (or read, when it fills its last page).
  static const int fd = memfd_create("solver-text", 0);
  if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size) &&
      lseek(fd, 0, SEEK_SET) == 0) {
    kitio::TextIn in(fd);
    compare(in, plain, plan);
  }
  return 0;
}

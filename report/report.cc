/*
 * Turns score lines into a numbered report that ends with a separator and a total. Each pass of
 * the loop reads the points and then the test number, fills any gap before that test with zero
 * lines, and prints the test itself. The counter decides the number shown, while the last test
 * read only serves to drop a repeat. A read that fails returns at once with the line where it
 * stopped.
 */
#include "report.h"

#include <cstdint>
#include <cstdio>

namespace report {

namespace {

void test_line(kitio::Out& out, int16_t test, int32_t points) {
  char line[64];
  int n = std::snprintf(line, sizeof line, "TEST:%2d%15d puncte\r\n", test, static_cast<int>(points));
  out.put(line, static_cast<std::size_t>(n));
}

// Adding in unsigned arithmetic makes the step after 32767 come to -32768 instead of overflowing.
int16_t next(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) + 1u); }

}  // namespace

Outcome print_report(const std::string& name, kitio::Scanner& in, kitio::Out& out, long* line) {
  // Points and total are kept whole: the classic 8-bit total showed 52 tests of 5 points as 4.
  uint32_t total = 0;
  int16_t previous = -1, counter = -1;
  out.line("PROGRAM: " + name);
  for (;;) {
    bool end = false;
    if (in.skip_blanks() != kitio::Scanner::ok || in.at_end(end) != kitio::Scanner::ok) {
      *line = in.token_line();
      return Outcome::read_failed;
    }
    if (end) break;
    int32_t points = 0, number = 0;
    kitio::Scanner::Status s = in.read_number(points);
    if (s == kitio::Scanner::ok) s = in.read_number(number);
    if (s == kitio::Scanner::ok) s = in.skip_line();
    if (s != kitio::Scanner::ok) {
      *line = in.token_line();
      return s == kitio::Scanner::bad_token ? Outcome::bad_number : Outcome::read_failed;
    }
    // Only the low 16 bits of the test number count: 65537 is taken as test 1.
    const int16_t test = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number)));
    // Only a repeat of the line just before is dropped.
    if (test == previous) continue;
    counter = next(counter);
    // If test 0 is followed by test 3, the counter stands at 1 here, so tests 1 and 2 are printed
    // with 0 points and the loop stops at 3.
    for (; counter < test; counter = next(counter)) test_line(out, counter, 0);
    total += static_cast<uint32_t>(points);
    test_line(out, counter, points);
    previous = test;
  }
  out.line("===================================");
  // The total wraps as unsigned, and this reads it as a signed number without an out-of-range
  // cast: 0xFFFFFFFF has the complement 0, which gives -0 - 1 = -1.
  const int32_t sum = total > 0x7FFFFFFFu ? -static_cast<int32_t>(~total) - 1 : static_cast<int32_t>(total);
  out.line("Programul " + name + " a obtinut " + std::to_string(sum) + " PUNCTE");
  return Outcome::done;
}

}  // namespace report

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kitio {

// Text mode input: every CR is dropped, so CR LF and LF both end a line, and a 0x1A byte
// ends the text. A read error ends it too; the solvers report nothing about their input.
// The whole text is in memory at once (a file is mapped, or read in one go), and no pass
// goes over it before the readers do. The CRs are not removed in a pass of their own: each
// reader passes over them where it meets them, and a number's digits are taken eight at a
// time, so that a CR LF file costs no more than an LF one.
class TextIn {
 public:
  // The text of the file open as `fd`, not read from yet. A file that another process cuts
  // short while it is mapped here ends the program with SIGBUS.
  explicit TextIn(int fd);
  // A copy of `size` bytes at `data`.
  TextIn(const void* data, std::size_t size);
  ~TextIn();
  TextIn(const TextIn&) = delete;
  TextIn& operator=(const TextIn&) = delete;

  // The "%d" read: skips white space and line ends, takes an optional sign and decimal
  // digits, and keeps the low 16 bits of the value however long the run of digits. A read
  // that finds no number stores nothing, and every later read fails as well.
  bool read_int(int16_t& value);
  // The read of a stream that takes the base from the number's prefix: white space skipped,
  // an optional sign, then "0x" or "0X" and hexadecimal digits, "0" and octal digits, or
  // decimal digits; a "0" before any other byte is the number 0, that byte left for the next
  // read. The low 16 bits are kept; a read that finds no number fails, and so does every
  // later one.
  bool read_based(int16_t& value);
  // Up to `n` reads of read_based into values[0..n), as many calls would make them: the
  // number of values read before the first read that fails. Plain decimal numbers between
  // blanks and line ends are found 64 bytes at a time, from masks of the digits and the
  // white space, so that no number waits for the one before it; anything else goes through
  // read_based.
  std::size_t read_based(int16_t* values, std::size_t n);
  // Whether the batch read uses the processor's wide vector instructions (AVX2) where it has
  // them. By default it does, on a text long enough to gain from them; on, it does on any
  // text, and off never: tests try both paths this way. Whether it is on now.
  static bool wide_blocks(bool on);
  // Moves past the next line end, or to the end of the text.
  void skip_line();
  // Copies the next line, without its line end, into `dest`, at most `room` bytes of it, and
  // moves past its line end. Returns the whole line's length, or -1 when no text is left.
  long read_line(uint8_t* dest, long room);

 private:
  void take();
  // Moves the end to the first 0x1A from here on, once.
  void cut();
  // The decimal digits at `p`, a digit, and any CRs among them: their value's low 16 bits
  // into `v`; returns the byte after them.
  const unsigned char* decimal(const unsigned char* p, uint16_t& v) const;

  // The text is [p_, end_). The byte at end_ is a 0, or once cut() has run the 0x1A that ends
  // the text: no reader takes it for a digit, a sign, white space or a CR, so the inner loops
  // need no test for the end. A 0x1A stops every number read as the end does, and none reads
  // past it, so only the line readers look for it. Eight bytes can be loaded at any place up
  // to `wide_`, which is at least 64 bytes past the end in a copy.
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* wide_ = nullptr;
  std::string copy_;              // the text when it is not mapped
  void* map_ = nullptr;           // the mapping of the file, when it is mapped
  std::size_t map_size_ = 0;
  bool failed_ = false;
  bool cut_ = false;
};

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace kitio

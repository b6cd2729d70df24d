// The kit's one door to the operating system: names in the working directory, buffered
// bytes in and out, the solvers' text mode, the evaluation tools' reading operations, and
// the mapping of host errors onto the kit's error numbers. None of the six programs opens a
// file by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kitio {

// ---- Names in the working directory ------------------------------------------------

// The entry of the working directory that stands for `name`, matched without regard to
// ASCII case: the exact name when it exists, else, of the case-variants that exist, the
// one that sorts first byte by byte. Empty when there is none. `name` is a plain name;
// nothing outside the working directory is ever looked at.
std::string find_name(const char* name);

// The same lookup in the folder `dir`: the entry's name, or empty.
std::string find_name_in(const std::string& dir, const char* name);

// The names in `dir` but "." and "..", sorted byte by byte; empty when it cannot be read.
std::vector<std::string> entries(const std::string& dir);

// Two names equal without regard to ASCII case.
bool same_name(const std::string& a, const std::string& b);

enum class Mode {
  read,    // the existing variant; a folder is refused with EISDIR, a device or socket with
           // EACCES (a device such as /dev/zero is no text and never ends)
  write,   // the existing variant emptied, else `name` created
  update,  // the existing variant for reading and writing, kept as it is; ENOENT if none
  create,  // `name` created empty; EEXIST when a variant exists already
};

// A file descriptor, or -1 with errno set.
int open_file(const char* name, Mode mode);

// Opens `path` (any path, taken as it is) for reading, under the rule of Mode::read: a
// folder is refused with EISDIR, a device or socket with EACCES. -1 with errno set.
int open_path(const std::string& path);

// Opens a score file for appending: the existing variant for reading and writing (never
// emptied), else `name` created. When the last 128 bytes of the file hold a 0x1A, the file
// is cut just before the first 0x1A among them. The descriptor stands at the end of what
// remains; `*needs_line_end` tells that this text is not empty and its last line has no line
// end. -1 with errno set on any failure.
int open_append(const char* name, bool* needs_line_end);

// ---- Bytes ------------------------------------------------------------------------

// Buffered bytes of an open file or of memory. The rules of text (line ends, the
// end-of-text byte) live in the readers built on it.
class Bytes {
 public:
  static constexpr int end = -1;   // no byte left
  static constexpr int fail = -2;  // the read failed: error() holds the errno

  explicit Bytes(int fd) : fd_(fd) {}
  Bytes(const void* data, std::size_t size);

  int peek() { return pos_ < len_ ? (mem_ ? mem_[pos_] : buf_[pos_]) : refill(); }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  int error() const { return err_; }
  // Bytes handed out so far.
  long offset() const { return base_ + static_cast<long>(pos_); }

 private:
  bool fill();
  int refill();

  int fd_ = -1;
  const unsigned char* mem_ = nullptr;
  unsigned char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  long base_ = 0;
  int err_ = 0;
  bool done_ = false;
};

// ---- Text of the solvers ------------------------------------------------------------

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

// ---- Output -----------------------------------------------------------------------

// Buffered output that keeps its first failure, so that a program checks once, at close.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void put(const char* s, std::size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  // `s` followed by CR LF, the line end of every text the kit writes.
  void line(const std::string& s);
  // Writes what is pending; false once any write failed.
  bool flush();
  // Flushes, then (for a regular file) syncs it to disk and closes it; false on any failure.
  bool close(bool sync = false);
  int error() const { return err_; }

 private:
  int fd_;
  std::string pend_;
  int err_ = 0;
};

// ---- Reading operations of the evaluation tools ----------------------------------------

// Numbers of the graders and the report. 0x1A ends the readable text: nothing reads or skips
// past it. A line ends at CR (with one LF right after it) or at an LF alone.
class Scanner {
 public:
  enum Status { ok, bad_token, io_error };

  explicit Scanner(Bytes& bytes) : b_(bytes) {}
  // The next token as a 32-bit signed number: 0 at the end of the text (no error);
  // bad_token when the token is not an optional sign and decimal digits in 32-bit range,
  // or "$" and hexadecimal digits that fit 32 bits.
  Status read_number(int32_t& value);
  // Moves past the end of the current line; stops before a 0x1A.
  Status skip_line();
  // True when no byte remains or the next one is 0x1A. Skips nothing.
  Status at_end(bool& end);
  // Skips bytes 0x00..0x20 other than 0x1A.
  Status skip_blanks();
  int error() const { return b_.error(); }
  // Where reading stands now: its line (from 1) and byte offset (from 0).
  long line() const { return line_; }
  long offset() const { return b_.offset(); }
  // Where the last token read began: its line (from 1) and byte offset (from 0).
  long token_line() const { return tok_line_; }
  long token_offset() const { return tok_off_; }
  const std::string& token() const { return tok_; }

 private:
  int peek() {
    int c = b_.peek();
    return c == 0x1A ? Bytes::end : c;
  }
  int get() {
    int c = peek();
    if (c < 0) return c;
    b_.get();
    // Lines are counted as skip_line ends them: CR, CR LF, or LF alone.
    if (c == '\n' || c == '\r') line_ += c == '\r' || !after_cr_;
    after_cr_ = c == '\r';
    return c;
  }

  Bytes& b_;
  long line_ = 1;
  bool after_cr_ = false;
  long tok_line_ = 1, tok_off_ = 0;
  std::string tok_;
};

// Parses a whole token by the rules of Scanner::read_number.
bool parse_number(const std::string& token, int32_t& value);

// ---- Errors and the command line ----------------------------------------------------------

// The kit's error numbers.
enum : int {
  err_not_found = 2,
  err_no_path = 3,
  err_too_many_files = 4,
  err_access = 5,
  err_disk_full = 101,
  err_bad_number = 106,
};

// The kit's error number for a host errno; a failure the kit has no number for keeps its
// own errno.
int error_number(int host_errno);

// The arguments as one command tail splits them: argv[1..] joined by blanks, then split at
// every run of bytes 0x00..0x20, with no quoting.
std::vector<std::string> command_args(int argc, char** argv);

// Ends the program at once with `code`, without a message, when the interrupt key is hit.
void exit_on_interrupt(int code);

// A line on standard error: "<program>: <text>". For the paths where the kit adds a
// message of its own.
void complain(const char* program, const std::string& text);

}  // namespace kitio

#pragma once

#include <cstdint>
#include <string>

#include "kitio_bytes.h"

namespace kitio {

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
  // Where reading stands now: its line and column (from 1, the column in bytes) and byte
  // offset (from 0).
  long line() const { return line_; }
  long column() const { return b_.offset() - line_start_ + 1; }
  long offset() const { return b_.offset(); }
  // Where the last token read began: its line, column (from 1) and byte offset (from 0).
  long token_line() const { return tok_line_; }
  long token_column() const { return tok_col_; }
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
    if (c == '\n' || c == '\r') {
      line_ += c == '\r' || !after_cr_;
      line_start_ = b_.offset();
    }
    after_cr_ = c == '\r';
    return c;
  }

  Bytes& b_;
  long line_ = 1;
  long line_start_ = 0;  // the byte offset of the current line's first byte
  bool after_cr_ = false;
  long tok_line_ = 1, tok_col_ = 1, tok_off_ = 0;
  std::string tok_;
};

// Parses a whole token by the rules of Scanner::read_number.
bool parse_number(const std::string& token, int32_t& value);

}  // namespace kitio

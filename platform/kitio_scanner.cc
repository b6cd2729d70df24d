/*
 * Reads numbers and lines from a byte source through peek and get, which keep the line and column
 * count. A number read skips blanks, notes where the token starts, collects its bytes and hands
 * them to parse_number. A failure of the source comes back as io_error, apart from a malformed
 * token.
 */
#include "kitio_scanner.h"

namespace kitio {

Scanner::Status Scanner::skip_blanks() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0 || c > 0x20) return ok;
    get();
  }
}

bool parse_number(const std::string& t, int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t v = 0;
  if (i < t.size() && t[i] == '$') {
    if (++i == t.size()) return false;
    for (; i < t.size(); ++i) {
      char c = t[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
      // Checked at each digit, so v cannot overflow 64 bits however many digits follow.
      if (v > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
      if (v > 2147483648u) return false;
    }
    if (v == 2147483648u && !negative) return false;
  }
  // A hexadecimal value is a 32-bit pattern; "-" negates it with the same wrap.
  uint32_t bits = static_cast<uint32_t>(v);
  if (negative) bits = 0u - bits;
  // Builds a negative value without an out-of-range cast: 0xFFFFFFFF gives -0 - 1 = -1, and
  // 0x80000000 gives -2147483647 - 1.
  value = bits > 0x7FFFFFFFu ? -static_cast<int32_t>(~bits) - 1 : static_cast<int32_t>(bits);
  return true;
}

Scanner::Status Scanner::read_number(int32_t& value) {
  if (skip_blanks() != ok) return io_error;
  tok_line_ = line_;
  tok_off_ = b_.offset();
  tok_col_ = tok_off_ - line_start_ + 1;
  // A token is a run of bytes above 0x20, cut after its 32nd byte.
  char tok[32];
  std::size_t n = 0;
  // The rest of a longer run stays for the next read: 40 bytes come as 32, then 8.
  for (int c; n < sizeof tok && (c = peek()) > 0x20; ++n) tok[n] = static_cast<char>(get());
  if (peek() == Bytes::fail) return io_error;
  tok_.assign(tok, n);
  if (n == 0) {
    value = 0;
    return ok;
  }
  return parse_number(tok_, value) ? ok : bad_token;
}

Scanner::Status Scanner::skip_line() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0) return ok;
    get();
    if (c == '\n') return ok;
    if (c == '\r') {
      c = peek();
      if (c == Bytes::fail) return io_error;
      // An LF left here would be taken as an empty line by the next skip_line.
      if (c == '\n') get();
      return ok;
    }
  }
}

Scanner::Status Scanner::at_end(bool& end) {
  int c = peek();
  if (c == Bytes::fail) return io_error;
  end = c < 0;
  return ok;
}

}  // namespace kitio

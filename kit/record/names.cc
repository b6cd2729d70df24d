/*
 * One decoder, which accepts or refuses a single UTF-8 character, serves both the test of a whole
 * string and the filtering of report text. A name is kept or escaped as a whole, while report text
 * is escaped only at the bytes that fail.
 */
#include "record/names.h"

#include "kitio_printable.h"

namespace kit {

namespace {

// The length of the well-formed UTF-8 character at `s[at]` that is no control character,
// else 0.
std::size_t readable_at(const std::string& s, std::size_t at) {
  const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return c >= 0x20 && c != 0x7f ? 1 : 0;
  std::size_t n = 0;
  unsigned long cp = 0;
  // The lead byte gives the length and the top bits: c8 98 starts with 8, and 8 << 6 | 0x18 makes
  // U+0218.
  if (c >= 0xc2 && c <= 0xdf) n = 2, cp = c & 0x1f;
  else if (c >= 0xe0 && c <= 0xef) n = 3, cp = c & 0x0f;
  else if (c >= 0xf0 && c <= 0xf4) n = 4, cp = c & 0x07;
  else return 0;
  if (at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (byte(at + k) & 0x3f);
  }
  // The shortest form only, no surrogate, nothing past the last code point, no C1 control.
  static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length, so e0 80 80, which decodes to 0, is refused as below 0x800.
  if (cp < least[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff || (cp >= 0x80 && cp <= 0x9f)) return 0;
  return n;
}

}  // namespace

bool readable_utf8(const std::string& s) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = readable_at(s, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string shown_name(const std::string& name) { return readable_utf8(name) ? name : kitio::printable(name); }

std::size_t shown_width(const std::string& shown) {
  std::size_t width = 0;
  for (unsigned char c : shown) width += (c & 0xc0) != 0x80 ? 1 : 0;
  return width;
}

std::string readable_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    // Line ends are tested first, since readable_at() gives 0 for them as control characters.
    std::size_t n = c == '\r' || c == '\n' ? 1 : readable_at(text, at);
    if (n == 0) out += kitio::printable(std::string(1, c)), n = 1;
    else out.append(text, at, n);
    at += n;
  }
  return out;
}

}  // namespace kit

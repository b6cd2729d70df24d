/*
 * Escapes raw bytes for display in one pass, taking a text with line ends piece by piece between
 * them.
 */
#include "kitio_printable.h"

namespace kitio {

std::string printable(const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7e && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s;
}

std::string printable_lines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  // At start == size the piece is empty, so an empty text, or one that ends in a line end, still
  // leaves through the break.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out += printable(text.substr(start, end - start));
    if (end == text.size()) break;
    out += text[end];
    start = end + 1;
  }
  return out;
}

}  // namespace kitio

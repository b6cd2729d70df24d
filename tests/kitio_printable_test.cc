// Bytes shown as printable text: which bytes pass as they are, how the rest are written, and
// that what was escaped can always be told from what was typed.
#include <gtest/gtest.h>

#include <string>

#include "blackbox.h"
#include "kitio.h"

namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::string shown;
};

// Every byte from `first` to `last`, in order.
std::string bytes_from(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

TEST(Printable, Table) {
  const Case cases[] = {
      {"empty", "", ""},
      {"plain text and blanks stay", " Hello, world! {x} ~ ", " Hello, world! {x} ~ "},
      {"every printable byte but the backslash stays", bytes_from(0x20, 0x5b) + bytes_from(0x5d, 0x7e),
       bytes_from(0x20, 0x5b) + bytes_from(0x5d, 0x7e)},
      {"the backslash", "a\\b", "a\\x5cb"},
      {"an escape typed as text stays text", "\\x41", "\\x5cx41"},
      {"every byte 0x00..0x1f", bytes_from(0x00, 0x1f),
       "\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0a\\x0b\\x0c\\x0d\\x0e\\x0f"
       "\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f"},
      {"DEL and bytes above it", "\x7f\x80\x9b\xc3\xa9\xfe\xff", "\\x7f\\x80\\x9b\\xc3\\xa9\\xfe\\xff"},
      {"a NUL inside the text", std::string("a\0b", 3), "a\\x00b"},
      {"line ends too", "1\r\n2\n", "1\\x0d\\x0a2\\x0a"},
      {"a terminal's escape", "\x1b[2J", "\\x1b[2J"},
  };
  for (const Case& c : cases) EXPECT_EQ(kitio::printable(c.bytes), c.shown) << c.what;
}

// Whatever the bytes, every byte 0x00..0xff among them, the text is printable ASCII, and every
// backslash in it starts \x and two lower-case hex digits that name the byte it stands for.
TEST(Printable, EveryByteGivesAsciiThatReadsBack) {
  const std::string all = bytes_from(0x00, 0xff);
  const std::string shown = kitio::printable(all + all);
  std::string back;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(shown[i]);
    ASSERT_TRUE(ch >= 0x20 && ch <= 0x7e) << "byte " << static_cast<int>(ch) << " at " << i;
    if (ch != '\\') {
      back += shown[i];
      continue;
    }
    ASSERT_EQ(shown.compare(i, 2, "\\x"), 0) << "at " << i;
    const std::string digits = shown.substr(i + 2, 2);
    ASSERT_EQ(digits.size(), 2u) << "at " << i;
    ASSERT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
    back += static_cast<char>(std::stoi(digits, nullptr, 16));
    i += 3;
  }
  EXPECT_EQ(back, all + all);
}

TEST(PrintableLines, Table) {
  const Case cases[] = {
      {"empty", "", ""},
      {"CR LF and LF stay", "PROGRAM: x\r\nTOTAL 5\n", "PROGRAM: x\r\nTOTAL 5\n"},
      {"a CR alone and empty lines stay", "a\rb\r\r\n\n\nc", "a\rb\r\r\n\n\nc"},
      {"line ends only", "\r\n\r\n", "\r\n\r\n"},
      {"the rest as printable has it", "x\x1b[2J\r\n\\\t\n\x1a", "x\\x1b[2J\r\n\\x5c\\x09\n\\x1a"},
      {"a last line without its end", "ok\n\xff", "ok\n\\xff"},
      {"a NUL between line ends", std::string("\n\0\n", 3), "\n\\x00\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kitio::printable_lines(c.bytes), c.shown) << c.what << ": " << blackbox::visible(c.bytes);
}

}  // namespace

// The evaluation tools' token rules one by one, and where the reading stands after each.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "blackbox.h"
#include "kitio.h"

namespace {

// One token and its expected outcome; value is compared only when valid is true.
struct NumberCase {
  const char* token;
  bool valid;
  int32_t value;
};

TEST(Scanner, TokenTable) {
  // After $ the digits are hex and fill 32 bits, so $FfFfFfFf is -1, while a decimal beyond the
  // int32_t range is refused. Leading zeros do not count towards the width: $000000001 is 1, but
  // $100000000 needs 33 bits and fails.
  const NumberCase cases[] = {
      {"7", true, 7},           {"+7", true, 7},          {"007", true, 7},
      {"$7", true, 7},          {"-$7", true, -7},        {"$ff", true, 255},
      {"$FfFfFfFf", true, -1},  {"$80000000", true, INT32_MIN}, {"-$80000000", true, INT32_MIN},
      {"$000000001", true, 1},  {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"-2147483649", false, 0}, {"$100000000", false, 0},
      {"+", false, 0},          {"-", false, 0},          {"$", false, 0},
      {"+$", false, 0},         {"7.0", false, 0},        {"abc", false, 0},
      {"7,", false, 0},         {"$g", false, 0},         {"--7", false, 0},
      {"0x10", false, 0},       {"\xc3\xa9", false, 0},
  };
  for (const NumberCase& c : cases) {
    // No case expects 12345, so a valid parse that forgot to store its result would show.
    int32_t v = 12345;
    EXPECT_EQ(kitio::parse_number(c.token, v), c.valid) << c.token;
    if (c.valid) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

std::vector<std::string> tokens_of(const std::string& text) {
  kitio::Bytes b(text.data(), text.size());
  kitio::Scanner s(b);
  std::vector<std::string> out;
  // The bound ends the loop even if the scanner stops moving forward.
  for (int guard = 0; guard < 100; ++guard) {
    bool end = false;
    s.at_end(end);
    int32_t v = 0;
    // at_end skips no blanks, so it can be false with only blanks left; the read then succeeds
    // with an empty token, which ends the list too.
    if (end || s.read_number(v) != kitio::Scanner::ok || s.token().empty()) break;
    out.push_back(s.token());
  }
  return out;
}

TEST(Scanner, LongRunIsSplitAfter32Bytes) {
  // The leading zeros keep the first 32-byte token a valid number, 0; a token out of range would
  // stop tokens_of before "234".
  std::string run = std::string(32, '0') + "234";
  EXPECT_EQ(tokens_of(run), (std::vector<std::string>{std::string(32, '0'), "234"}));
}

TEST(Scanner, EndOfTextReadsAsZeroWithoutError) {
  // The literal is split because "\x1a5" would be read as one hex escape. Byte 0x1a ends the text,
  // so the 5 after it is not seen.
  for (std::string text : {"", "   \r\n\t", "\x1a" "5", "\r\n\x1a"}) {
    kitio::Bytes b(text.data(), text.size());
    kitio::Scanner s(b);
    int32_t v = 99;
    EXPECT_EQ(s.read_number(v), kitio::Scanner::ok) << blackbox::visible(text);
    EXPECT_EQ(v, 0);
  }
}

TEST(Scanner, SkipLineEndsAtCrCrLfOrLfAlone) {
  // Each text: skip_line once, then the next number.
  const std::pair<const char*, int32_t> cases[] = {
      {"1 2\r\n3", 3}, {"1 2\r3", 3}, {"1 2\n3", 3}, {"1\r\n\n4", 4}, {"1 2\x1a" "3", 0},
  };
  for (auto [text, want] : cases) {
    std::string t = text;
    kitio::Bytes b(t.data(), t.size());
    kitio::Scanner s(b);
    ASSERT_EQ(s.skip_line(), kitio::Scanner::ok);
    // In the last case skip_line stops at 0x1a instead of passing it, so the read finds the end
    // and gives 0, not 3.
    int32_t v = -1;
    ASSERT_EQ(s.read_number(v), kitio::Scanner::ok);
    EXPECT_EQ(v, want) << blackbox::visible(t);
  }
}

TEST(Scanner, AtEndSkipsNothing) {
  std::string t = "1\r\n \r\n";
  kitio::Bytes b(t.data(), t.size());
  kitio::Scanner s(b);
  // Reading 1 and skipping its line end leaves " \r\n". The next read passes those blanks, finds
  // no digits and gives 0, and only then is the end reached.
  int32_t v = 0;
  s.read_number(v);
  s.skip_line();
  bool end = true;
  s.at_end(end);
  EXPECT_FALSE(end);  // a blank line is still text
  s.read_number(v);
  EXPECT_EQ(v, 0);
  s.at_end(end);
  EXPECT_TRUE(end);
}

TEST(Scanner, TokenPositions) {
  std::string t = "1\r\n22 333\n\n4444";
  kitio::Bytes b(t.data(), t.size());
  kitio::Scanner s(b);
  int32_t v = 0;
  std::vector<std::pair<long, long>> at;
  for (int k = 0; k < 4; ++k) {
    s.read_number(v);
    at.emplace_back(s.token_line(), s.token_offset());
  }
  EXPECT_EQ(at, (std::vector<std::pair<long, long>>{{1, 0}, {2, 3}, {2, 6}, {4, 11}}));
}

}  // namespace

// What the black-box cases cannot show of the platform layer: the choice among several
// case-variants, the token rules one by one, and the command tail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "blackbox.h"
#include "kitio.h"

namespace {

// Runs the test inside a fresh working directory.
class InTempDir : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
  }
  // Goes back before dir_ is destroyed, which happens after TearDown. The working directory
  // belongs to the whole process, so later tests would otherwise inherit this one.
  void TearDown() override { ASSERT_EQ(chdir(old_), 0); }
  blackbox::TempDir dir_;
  char old_[4096];
};

using Names = InTempDir;

// Byte order alone would pick Meet.in, since 'M' (0x4D) sorts before 'm' (0x6D); the exact
// spelling has to take precedence over that order.
TEST_F(Names, ExactNameWinsOverVariants) {
  blackbox::write_file("Meet.in", "a");
  blackbox::write_file("meet.in", "b");
  EXPECT_EQ(kitio::find_name("meet.in"), "meet.in");
}

// 'M' beats 'm' at the first byte, then 'E' (0x45) beats 'e' (0x65) at the second. MEET.in is
// neither the first nor the last file created, so creation order cannot give the right answer by
// luck.
TEST_F(Names, FirstVariantInByteOrderWins) {
  blackbox::write_file("mEET.IN", "a");
  blackbox::write_file("MEET.in", "b");
  blackbox::write_file("Meet.In", "c");
  EXPECT_EQ(kitio::find_name("meet.in"), "MEET.in");
}

TEST_F(Names, NoVariantAndNoPrefixMatch) {
  blackbox::write_file("meet.in2", "a");
  EXPECT_EQ(kitio::find_name("meet.in"), "");
  int fd = kitio::open_file("meet.in", kitio::Mode::read);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ENOENT);
}

// Write mode resolves the name to the existing variant and empties it: 17 stale bytes give way to
// the 3 bytes of "1\r\n". The access check shows that no second file appeared under the requested
// spelling.
TEST_F(Names, WriteReusesTheVariantThatExists) {
  blackbox::write_file("PRODPOW.OUT", "stale stale stale");
  int fd = kitio::open_file("prodpow.out", kitio::Mode::write);
  ASSERT_GE(fd, 0);
  kitio::Out out(fd);
  out.line("1");
  ASSERT_TRUE(out.close());
  EXPECT_EQ(blackbox::read_file("PRODPOW.OUT"), "1\r\n");
  EXPECT_EQ(access("prodpow.out", F_OK), -1);
}

TEST_F(Names, CreateRefusesWhenAVariantExists) {
  blackbox::write_file("Meet.Pct", "5 0\r\n");
  EXPECT_EQ(kitio::open_file("meet.pct", kitio::Mode::create), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(blackbox::read_file("Meet.Pct"), "5 0\r\n");
}

TEST_F(Names, UpdateKeepsTheContent) {
  blackbox::write_file("punctaj.txt", "5 0\r\n");
  int fd = kitio::open_file("PUNCTAJ.TXT", kitio::Mode::update);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(blackbox::read_file("punctaj.txt"), "5 0\r\n");
}

// Linux lets a read-only open() succeed on a directory, so the EISDIR has to come from a check in
// open_file.
TEST_F(Names, DirectoryIsNotReadAsText) {
  ASSERT_EQ(mkdir("prodpow.in", 0755), 0);
  EXPECT_EQ(kitio::open_file("prodpow.in", kitio::Mode::read), -1);
  EXPECT_EQ(errno, EISDIR);
}

// /dev/full opens normally and fails each write with ENOSPC. The failure must come out of close(),
// and error() must still hold its cause afterwards.
TEST(Out, FailedWriteIsKeptUntilClose) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  kitio::Out out(fd);
  out.line("5 3");
  EXPECT_FALSE(out.close(true));
  EXPECT_EQ(out.error(), ENOSPC);
}

// ---- Solver text ----------------------------------------------------------------------

struct IntCase {
  const char* text;
  std::vector<int> values;  // what successive "%d" reads give until one fails
};

TEST(TextIn, ReadIntTable) {
  // Values wrap to 16 bits: 65537 - 65536 = 1 and -32769 + 65536 = 32767. A sign needs a digit
  // right after it, 'x' stops the row before 6 is reached, and \x1a ends the text, so the 4 behind
  // it is not read.
  const IntCase cases[] = {
      {"12 -3 +4", {12, -3, 4}},
      {"\r\n\t 7\r\n", {7}},
      {"65537 -32769", {1, 32767}},
      {"5 x 6", {5}},
      {"- 5", {}},
      {"3\x1a 4", {3}},
      {"", {}},
  };
  for (const IntCase& c : cases) {
    kitio::Bytes b(c.text, std::strlen(c.text));
    kitio::TextIn in(b);
    std::vector<int> got;
    for (int16_t v = 0; in.read_int(v);) got.push_back(v);
    EXPECT_EQ(got, c.values) << blackbox::visible(c.text);
    int16_t v = 0;
    EXPECT_FALSE(in.read_int(v)) << "a failed read must stay failed: " << c.text;
  }
}

TEST(TextIn, LongDigitRunKeepsLow16Bits) {
  // 10^20 mod 65536 = 0 (2^20 divides it); 10^20 + 7 keeps 7.
  const char text[] = "100000000000000000007";
  kitio::Bytes b(text, sizeof text - 1);
  kitio::TextIn in(b);
  int16_t v = 0;
  ASSERT_TRUE(in.read_int(v));
  EXPECT_EQ(v, 7);
}

TEST(TextIn, RestDropsCrAndStopsAtCtrlZ) {
  const char text[] = "12 ab\r\ncd\r\r\nlast\x1aignored\n";
  kitio::Bytes b(text, sizeof text - 1);
  kitio::TextIn in(b);
  int16_t v = 0;
  ASSERT_TRUE(in.read_int(v));
  // Reading 12 leaves the blank after it for rest(), which drops both carriage returns of "\r\r\n"
  // and uses up the text: the second call finds nothing.
  EXPECT_EQ(in.rest(), " ab\ncd\nlast");
  EXPECT_EQ(in.rest(), "");
}

TEST(TextIn, RestOfAFileReadInBulk) {
  blackbox::TempDir dir;
  std::string big(100000, 'x');
  // The literal is split because 'a' is a hexadecimal digit and would otherwise join the \x1a
  // escape.
  big += "\r\n\x1a" "after";
  blackbox::write_file(dir.path + "/f", big);
  int fd = open((dir.path + "/f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  kitio::Bytes b(fd);
  kitio::TextIn in(b);
  EXPECT_EQ(in.rest(), std::string(100000, 'x') + "\n");
  close(fd);
}

// ---- Reading operations of the evaluation tools ------------------------------------------

struct NumberCase {
  const char* token;
  bool valid;
  int32_t value;
};

TEST(Scanner, TokenTable) {
  // '$' marks hexadecimal, with the sign before it. Hexadecimal fills 32 bits, so $FfFfFfFf is -1
  // and negating $80000000 wraps to itself, while $100000000 needs a 33rd bit. Decimal stops at
  // the signed limits. Leading zeros do not count towards the width.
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
  // The guard bounds the loop should the scanner fail to move on. The end is tested before the
  // read because reading at the end succeeds with 0 rather than failing.
  for (int guard = 0; guard < 100; ++guard) {
    bool end = false;
    s.at_end(end);
    int32_t v = 0;
    if (end || s.read_number(v) != kitio::Scanner::ok || s.token().empty()) break;
    out.push_back(s.token());
  }
  return out;
}

TEST(Scanner, LongRunIsSplitAfter32Bytes) {
  // 32 zeros are a valid 0, so tokens_of goes on past the cut instead of stopping at a range
  // error.
  std::string run = std::string(32, '0') + "234";
  EXPECT_EQ(tokens_of(run), (std::vector<std::string>{std::string(32, '0'), "234"}));
}

TEST(Scanner, EndOfTextReadsAsZeroWithoutError) {
  for (std::string text : {"", "   \r\n\t", "\x1a" "5", "\r\n\x1a"}) {
    kitio::Bytes b(text.data(), text.size());
    kitio::Scanner s(b);
    int32_t v = 99;
    EXPECT_EQ(s.read_number(v), kitio::Scanner::ok) << blackbox::visible(text);
    EXPECT_EQ(v, 0);
  }
}

// A lone CR must end the line: were it taken for a blank, the 3 in "1 2\r3" would be skipped and 0
// read. Ctrl-Z stops skip_line too, and the read after it gives 0.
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
    int32_t v = -1;
    ASSERT_EQ(s.read_number(v), kitio::Scanner::ok);
    EXPECT_EQ(v, want) << blackbox::visible(t);
  }
}

TEST(Scanner, AtEndSkipsNothing) {
  std::string t = "1\r\n \r\n";
  kitio::Bytes b(t.data(), t.size());
  kitio::Scanner s(b);
  int32_t v = 0;
  s.read_number(v);
  s.skip_line();
  bool end = true;
  // The first line end has been consumed, which leaves " \r\n". Reading through that gives 0 in
  // place of the earlier 1, and just then at_end turns true.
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

// ---- Errors and the command line ----------------------------------------------------------

TEST(Errors, HostErrorsMapOntoKitNumbers) {
  EXPECT_EQ(kitio::error_number(ENOENT), 2);
  EXPECT_EQ(kitio::error_number(ENOTDIR), 3);
  EXPECT_EQ(kitio::error_number(EMFILE), 4);
  EXPECT_EQ(kitio::error_number(ENFILE), 4);
  for (int e : {EACCES, EPERM, EROFS, EISDIR}) EXPECT_EQ(kitio::error_number(e), 5);
  EXPECT_EQ(kitio::error_number(ENOSPC), 101);
  // An unmapped error passes through unchanged; EIO is 5 on Linux and so meets the number for
  // denied access.
  EXPECT_EQ(kitio::error_number(EIO), EIO);
}

TEST(CommandTail, SplitsAtControlBytesAndBlanks) {
  const char* argv[] = {"grader", "", " 3 x", "\t\x01y", "z"};
  std::vector<std::string> got = kitio::command_args(5, const_cast<char**>(argv));
  EXPECT_EQ(got, (std::vector<std::string>{"3", "x", "y", "z"}));
  const char* none[] = {"grader"};
  EXPECT_TRUE(kitio::command_args(1, const_cast<char**>(none)).empty());
}

}  // namespace

// The solvers' text mode read by read rather than through a program: each number read
// alone and in batches on both block readers, and the line readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kitio.h"

namespace {

struct IntCase {
  const char* text;
  std::vector<int> values;  // what successive "%d" reads give until one fails
};

TEST(TextIn, ReadIntTable) {
  const IntCase cases[] = {
      {"12 -3 +4", {12, -3, 4}},
      {"\r\n\t 7\r\n", {7}},
      {"65537 -32769", {1, 32767}},
      {"5 x 6", {5}},
      {"- 5", {}},
      {"3\x1a 4", {3}},
      {"12\x1a" "34", {12}},
      {"-\r5 1\r2 \r\r3\r", {-5, 12, 3}},
      {"123456789 1234567", {-13035, -10617}},
      {"", {}},
  };
  for (const IntCase& c : cases) {
    kitio::TextIn in(c.text, std::strlen(c.text));
    std::vector<int> got;
    for (int16_t v = 0; in.read_int(v);) got.push_back(v);
    EXPECT_EQ(got, c.values) << blackbox::visible(c.text);
    int16_t v = 0;
    EXPECT_FALSE(in.read_int(v)) << "a failed read must stay failed: " << c.text;
  }
}

TEST(TextIn, ReadBasedTable) {
  const IntCase cases[] = {
      {"010 0x1f 0X1F -0x10 09", {8, 31, 31, -16, 0, 9}},
      {"0\rx1f 0\r7 -\r0\r12 0", {31, 7, -10, 0}},
      {"0xg", {0}},
      {"1\r2\r\n3\r\r\n+4", {12, 3, 4}},
      {"70000 0x10001", {4464, 1}},
      {"7\x1a" "8", {7}},
  };
  for (const IntCase& c : cases) {
    kitio::TextIn in(c.text, std::strlen(c.text));
    std::vector<int> got;
    for (int16_t v = 0; in.read_based(v);) got.push_back(v);
    EXPECT_EQ(got, c.values) << blackbox::visible(c.text);
  }
}

// The batch read takes plain numbers 64 bytes at a time, with AVX2 where the processor has
// it and with SSE2 else. Wherever a block's edge falls in the text, a CR inside a number, a
// number that begins with 0, a long number and a sign must read as they do one at a time,
// on both paths.
TEST(TextIn, BatchReadAgreesWhereverTheBlockEdgeFalls) {
  for (bool wide : {false, true}) {
    if (kitio::TextIn::wide_blocks(wide) != wide) continue;  // no AVX2 here: WideReaderRunsWhereTheProcessorHasIt says so
    for (int shift = 0; shift < 80; ++shift) {
      std::string text(static_cast<std::size_t>(shift), ' ');
      text += "1 22\r\n12\r34\r\n5 017 0x1f 123456789 -6 7\r\r\n8\x1a" "9";
      const std::vector<int> want = {1, 22, 1234, 5, 15, 31, -13035, -6, 7, 8};
      for (std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
        kitio::TextIn in(text.data(), text.size());
        std::vector<int> got;
        int16_t values[100];
        for (std::size_t n; (n = in.read_based(values, batch)) > 0;) got.insert(got.end(), values, values + n);
        EXPECT_EQ(got, want) << "shift " << shift << ", batches of " << batch << (wide ? ", AVX2" : ", SSE2");
      }
    }
  }
  kitio::TextIn::wide_blocks(true);
}

// A long text of plain numbers of 1 to 8 digits between assorted blanks and line ends, with
// now and then one that is not plain: both paths give what one read at a time gives, in
// batches of any size, and write no slot past the batch.
TEST(TextIn, BatchReadOfALongTextOnBothPaths) {
  std::string text;
  std::vector<int> want;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) { return (seed = seed * 1103515245u + 12345u) / 65536u % below; };
  static const char* const gaps[] = {" ", "\n", "\r\n", "\t", "  ", " \r\n", "\r\r\n"};
  static const char* const odd[] = {"0x7fff", "-12", "+5", "007", "123456789", "1\r2", "0"};
  static const int odd_value[] = {32767, -12, 5, 7, -13035, 12, 0};
  for (int i = 0; i < 3000; ++i) {
    if (next(40) == 0) {
      const uint32_t k = next(7);
      text += odd[k];
      want.push_back(odd_value[k]);
    } else {
      uint32_t v = next(9) + 1, digits = 1 + next(8);
      std::string number = std::to_string(v);
      while (number.size() < digits) number += static_cast<char>('0' + next(10));
      text += number;
      want.push_back(static_cast<int16_t>(static_cast<uint16_t>(std::stoul(number))));
    }
    text += gaps[next(7)];
  }
  for (bool wide : {false, true}) {
    if (kitio::TextIn::wide_blocks(wide) != wide) continue;
    for (std::size_t batch : {std::size_t{1}, std::size_t{4}, std::size_t{7}, std::size_t{1024}, std::size_t{5000}}) {
      kitio::TextIn in(text.data(), text.size());
      std::vector<int> got;
      std::vector<int16_t> values(batch + 8, 77);
      for (std::size_t n; (n = in.read_based(values.data(), batch)) > 0;) {
        got.insert(got.end(), values.begin(), values.begin() + static_cast<long>(n));
        for (std::size_t k = batch; k < values.size(); ++k) ASSERT_EQ(values[k], 77) << "slot " << k << " past a batch of " << batch;
      }
      EXPECT_EQ(got, want) << "batches of " << batch << (wide ? ", AVX2" : ", SSE2");
    }
  }
  kitio::TextIn::wide_blocks(true);
}

// The wide path is on exactly where the compiler's own test finds AVX2, BMI1 and BMI2, so that
// on such a processor the tests above try both paths, not the SSE2 one twice.
TEST(TextIn, WideReaderRunsWhereTheProcessorHasIt) {
#if defined(__x86_64__) && defined(__GNUC__)
  const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  EXPECT_EQ(kitio::TextIn::wide_blocks(true), has);
  if (!has) GTEST_SKIP() << "this processor has no AVX2 and BMI2: only the SSE2 path runs";
#else
  EXPECT_FALSE(kitio::TextIn::wide_blocks(true));
  GTEST_SKIP() << "not x86-64: only the portable path runs";
#endif
}

TEST(TextIn, LongDigitRunKeepsLow16Bits) {
  // 10^20 mod 65536 = 0 (2^20 divides it); 10^20 + 7 keeps 7.
  const char text[] = "100000000000000000007";
  kitio::TextIn in(text, sizeof text - 1);
  int16_t v = 0;
  ASSERT_TRUE(in.read_int(v));
  EXPECT_EQ(v, 7);
}

TEST(TextIn, LinesDropCrAndStopAtCtrlZ) {
  const char text[] = "12 ab\r\ncd\r\r\nl\ra\rst\x1aignored\n";
  kitio::TextIn in(text, sizeof text - 1);
  int16_t v = 0;
  ASSERT_TRUE(in.read_int(v));
  std::vector<std::string> lines;
  uint8_t row[8];
  for (long n; (n = in.read_line(row, sizeof row)) >= 0;) lines.emplace_back(reinterpret_cast<char*>(row), n);
  EXPECT_EQ(lines, (std::vector<std::string>{" ab", "cd", "last"}));
}

TEST(TextIn, LineLongerThanItsRoomGivesItsWholeLength) {
  const char text[] = "abcdef\r\ngh";
  kitio::TextIn in(text, sizeof text - 1);
  uint8_t row[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(in.read_line(row, 3), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 4), "abc-");
  EXPECT_EQ(in.read_line(row, 3), 2);
  EXPECT_EQ(in.read_line(row, 3), -1);
}

// A file that ends inside its last page is mapped; one that fills it, and a pipe, are read.
// Digits that run to the very end of the file are one number all the same.
TEST(TextIn, FilesMappedOrReadGiveTheSameNumbers) {
  blackbox::TempDir dir;
  const long page = sysconf(_SC_PAGESIZE);
  for (long size : {page - 1, page, page + 1, 3 * page}) {
    std::string text;
    std::size_t records = 0;
    for (; static_cast<long>(text.size()) + 12 < size; ++records) text += "29989\r\n";
    text += std::string(static_cast<std::size_t>(size) - text.size() - 5, ' ') + "12345";
    blackbox::write_file(dir.path + "/f", text);
    int fd = open((dir.path + "/f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    kitio::TextIn in(fd);
    std::vector<int16_t> values(static_cast<std::size_t>(size));
    std::size_t n = in.read_based(values.data(), values.size());
    close(fd);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(values[n - 1], 12345) << "file of " << size << " bytes";
    EXPECT_EQ(n - 1, records) << "file of " << size << " bytes";
  }
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const char text[] = "4\r\n0x10 -2\x1a" "5";
  ASSERT_EQ(write(p[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(p[1]);
  kitio::TextIn in(p[0]);
  close(p[0]);
  int16_t values[4];
  ASSERT_EQ(in.read_based(values, 4), 3u);
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{4, 16, -2}));
}

TEST(TextIn, FileIsReadWholeUpToCtrlZ) {
  blackbox::TempDir dir;
  // Larger than any read buffer, with the end of the text far into it.
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "29989\r\n";
  big += "7\x1a" "8\r\n";
  blackbox::write_file(dir.path + "/f", big);
  int fd = open((dir.path + "/f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  kitio::TextIn in(fd);
  int count = 0, last = 0;
  for (int16_t v = 0; in.read_int(v); ++count) last = v;
  EXPECT_EQ(count, 40001);
  EXPECT_EQ(last, 7);
  close(fd);
}

}  // namespace

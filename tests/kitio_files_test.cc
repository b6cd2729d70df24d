// What the black-box cases cannot show of finding, opening and writing files: the choice
// among several case-variants, each open mode against a variant that exists, and a write
// failure kept until close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "blackbox.h"
#include "kitio.h"

namespace {

// Runs the test inside a fresh working directory.
class InTempDir : public testing::Test {
 protected:
  // The kit is given bare names below, so the working directory decides which files it sees; the
  // old one is saved first for TearDown to return to.
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
  }
  // The fixture, and dir_ with it, is destroyed only after this, so the process has left the
  // directory by then.
  void TearDown() override { ASSERT_EQ(chdir(old_), 0); }
  blackbox::TempDir dir_;
  char old_[4096];
};

using Names = InTempDir;

TEST_F(Names, ExactNameWinsOverVariants) {
  // By byte order Meet.in would come first ('M' is 0x4d, 'm' 0x6d), so the exact name has to be
  // tried before any ordering.
  blackbox::write_file("Meet.in", "a");
  blackbox::write_file("meet.in", "b");
  EXPECT_EQ(kitio::find_name("meet.in"), "meet.in");
}

TEST_F(Names, FirstVariantInByteOrderWins) {
  // The first byte puts mEET.IN last; then 'E' (0x45) sorts before 'e' (0x65), which leaves
  // MEET.in ahead of Meet.In.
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

TEST_F(Names, WriteReusesTheVariantThatExists) {
  // The old text is longer than the new, so a missing truncation would leave a tail behind
  // "1\r\n".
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
  // O_EXCL on the exact name would not refuse here, since only a case-variant exists.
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

TEST_F(Names, DirectoryIsNotReadAsText) {
  // On Linux a plain read-only open of a directory succeeds, so EISDIR takes a check beyond open
  // itself.
  ASSERT_EQ(mkdir("prodpow.in", 0755), 0);
  EXPECT_EQ(kitio::open_file("prodpow.in", kitio::Mode::read), -1);
  EXPECT_EQ(errno, EISDIR);
}

TEST(Out, FailedWriteIsKeptUntilClose) {
  // Writes to /dev/full fail with ENOSPC.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  kitio::Out out(fd);
  out.line("5 3");
  EXPECT_FALSE(out.close(true));
  EXPECT_EQ(out.error(), ENOSPC);
}

}  // namespace

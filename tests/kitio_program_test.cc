// The kit's error numbers for host errors, and the command tail as the graders split it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "kitio.h"

namespace {

TEST(Errors, HostErrorsMapOntoKitNumbers) {
  EXPECT_EQ(kitio::error_number(ENOENT), 2);
  EXPECT_EQ(kitio::error_number(ENOTDIR), 3);
  EXPECT_EQ(kitio::error_number(EMFILE), 4);
  EXPECT_EQ(kitio::error_number(ENFILE), 4);
  for (int e : {EACCES, EPERM, EROFS, EISDIR}) EXPECT_EQ(kitio::error_number(e), 5);
  EXPECT_EQ(kitio::error_number(ENOSPC), 101);
  // EIO has no kit number, so the host's value comes back unchanged.
  EXPECT_EQ(kitio::error_number(EIO), EIO);
}

TEST(CommandTail, SplitsAtControlBytesAndBlanks) {
  // The program's name is left out and the empty argument adds no word. " 3 x" splits into two
  // words, and in "\t\x01y" both the tab and byte 0x01 separate, leaving y.
  const char* argv[] = {"grader", "", " 3 x", "\t\x01y", "z"};
  std::vector<std::string> got = kitio::command_args(5, const_cast<char**>(argv));
  EXPECT_EQ(got, (std::vector<std::string>{"3", "x", "y", "z"}));
  const char* none[] = {"grader"};
  EXPECT_TRUE(kitio::command_args(1, const_cast<char**>(none)).empty());
}

}  // namespace

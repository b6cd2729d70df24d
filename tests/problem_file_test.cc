// The one way the kit opens a problem's files, both with the kernel's openat2 and by hand as on
// a kernel without it: every link on the way refused, every kind of file but a regular one of
// one link refused, the bounds held; and the kit's own writes (own_file.h) never through a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/fd.h"
#include "base/own_file.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "blackbox.h"
#include "kitio.h"

namespace {

namespace pf = kit::problem_file;
using blackbox::read_file;
using blackbox::write_file;

// A folder with a test "0" of two files, and every trap a setter could set beside them.
struct Folder {
  Folder() {
    blackbox::make_dirs(dir.path + "/0");
    blackbox::make_dirs(outside.path + "/0");
    write_file(dir.path + "/0/in", "2 1\n4\n");
    write_file(outside.path + "/secret", "CANARY\n");
    write_file(outside.path + "/0/in", "CANARY\n");
    symlink((outside.path + "/secret").c_str(), (dir.path + "/0/link").c_str());
    symlink(outside.path.c_str(), (dir.path + "/away").c_str());
    symlink((outside.path + "/0").c_str(), (dir.path + "/1").c_str());
    link((outside.path + "/secret").c_str(), (dir.path + "/0/hard").c_str());
    mkfifo((dir.path + "/0/fifo").c_str(), 0644);
    fd.reset(open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  blackbox::TempDir dir, outside;
  kitio::Fd fd;
};

struct Way {
  const char* name;
  bool openat2;
};

class ProblemFile : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override { pf::use_openat2(GetParam().openat2); }
  void TearDown() override { pf::use_openat2(true); }
};

TEST_P(ProblemFile, ReadsARegularFileBelowTheFolderAndRefusesEveryTrap) {
  Folder f;
  std::string bytes, why;
  ASSERT_TRUE(pf::read_at(f.fd.get(), "0/in", pf::Kind::input, bytes, why)) << why;
  EXPECT_EQ(bytes, "2 1\n4\n");
  const std::pair<const char*, const char*> refused[] = {
      {"0/link", "is a link"},
      {"away/secret", "lies through a link"},
      {"1/in", "lies through a link"},
      {"0/../../secret", "leads outside its folder"},
      {"/etc/passwd", "leads outside its folder"},
      {"0/hard", "has 2 hard links; a problem's file has one, its own"},
      {"0/fifo", "is a FIFO"},
      {"0", "is a folder"},
      {"0/none", "No such file or directory"},
  };
  for (const auto& [name, said] : refused) {
    why.clear();
    EXPECT_FALSE(pf::read_at(f.fd.get(), name, pf::Kind::input, bytes, why)) << name;
    EXPECT_EQ(why, said) << name;
  }
  kitio::Fd dir(pf::open_dir_at(f.fd.get(), "1", why));
  EXPECT_FALSE(dir);
  EXPECT_EQ(why, "is a link");
}

INSTANTIATE_TEST_SUITE_P(BothWays, ProblemFile, ::testing::Values(Way{"openat2", true}, Way{"by_hand", false}),
                         [](const ::testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });

TEST(ProblemFileBound, AFileOverItsKindsBoundIsRefusedByItsSize) {
  blackbox::TempDir dir;
  const long long limits = pf::bound(pf::Kind::limits);
  write_file(dir.path + "/limits", std::string(static_cast<std::size_t>(limits), '#'));
  std::string bytes, why;
  EXPECT_TRUE(pf::read_path(dir.path + "/limits", pf::Kind::limits, bytes, why)) << why;
  write_file(dir.path + "/limits", std::string(static_cast<std::size_t>(limits) + 1, '#'));
  EXPECT_FALSE(pf::read_path(dir.path + "/limits", pf::Kind::limits, bytes, why));
  EXPECT_EQ(why, "is 65537 bytes; a limits file may hold at most 65536");
  const long long before = pf::bound(pf::Kind::input);
  pf::set_bound(pf::Kind::input, 4);
  write_file(dir.path + "/in", "12345");
  EXPECT_FALSE(pf::read_path(dir.path + "/in", pf::Kind::input, bytes, why));
  EXPECT_EQ(why, "is 5 bytes; an input may hold at most 4 (--max-input-size raises it)");
  pf::set_bound(pf::Kind::input, before);
}

// The kit's own file replaces a link at its name; the file the link named is left alone, and
// no temporary file is left behind.
TEST(ProblemFileWrite, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  blackbox::TempDir dir, host;
  write_file(host.path + "/canary", "CANARY\n");
  symlink((host.path + "/canary").c_str(), (dir.path + "/manifest.json").c_str());
  std::string why;
  ASSERT_TRUE(kit::own_file::write_replace_path(dir.path + "/manifest.json", "{}\n", 0644, why)) << why;
  EXPECT_EQ(read_file(host.path + "/canary"), "CANARY\n");
  struct stat st;
  ASSERT_EQ(lstat((dir.path + "/manifest.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(read_file(dir.path + "/manifest.json"), "{}\n");
  EXPECT_EQ(kitio::entries(dir.path), std::vector<std::string>{"manifest.json"});
  // A results file that is a stream is written as it is, not replaced.
  EXPECT_TRUE(kit::own_file::write_output("/dev/null", "x", why)) << why;
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace

namespace {

// A copy into a run's box stops as soon as the kit is interrupted (its cancel pipe readable)
// and leaves nothing of what it made; and it never copies more than it is told, whatever the
// file's size says.
TEST(StageCopy, StopsAtAnInterruptAndCopiesNoMoreThanItsBound) {
  blackbox::TempDir from, to;
  const std::string big = from.path + "/in";
  {
    kitio::Fd f(open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(f && ftruncate(f.get(), 3LL << 30) == 0);
  }
  kitio::Fd in(open(big.c_str(), O_RDONLY | O_CLOEXEC));
  kitio::Fd box(open(to.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(in && box);
  ASSERT_TRUE(kit::stage::copy_fd_at(in.get(), box.get(), "bounded", 0644, false, 0, 0, 1 << 20));
  struct stat st;
  ASSERT_EQ(stat((to.path + "/bounded").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1 << 20);

  kit::Pipe cancel;
  ASSERT_TRUE(kit::make_pipe(cancel, O_CLOEXEC));
  ASSERT_EQ(write(cancel.write.get(), "x", 1), 1);
  ASSERT_EQ(lseek(in.get(), 0, SEEK_SET), 0);
  EXPECT_FALSE(kit::stage::copy_fd_at(in.get(), box.get(), "stopped", 0644, false, 0, 0, -1, cancel.read.get()));
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(kitio::entries(to.path), std::vector<std::string>{"bounded"});
}

}  // namespace

namespace {

// As a user who may write the results file but not its folder, the file is written where it
// stands; a link there is still never written through.
TEST(ProblemFileWrite, AWritableFileInAClosedFolderIsWrittenInPlaceNeverALink) {
  if (!blackbox::permissions_are_real()) GTEST_SKIP() << "permission bits do not hold here";
  blackbox::TempDir dir, host;
  chmod(dir.path.c_str(), 0777);
  write_file(dir.path + "/r.json", "old\n");
  chmod((dir.path + "/r.json").c_str(), 0666);
  write_file(host.path + "/canary", "CANARY\n");
  chmod(host.path.c_str(), 0777);
  chmod((host.path + "/canary").c_str(), 0666);
  symlink((host.path + "/canary").c_str(), (dir.path + "/link.json").c_str());
  chmod(dir.path.c_str(), 0555);
  // A child without capabilities, as nobody, writes both.
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    std::string why;
    const bool a = kit::own_file::write_output(dir.path + "/r.json", "new\n", why);
    const bool b = kit::own_file::write_output(dir.path + "/link.json", "OWNED\n", why);
    _exit(a && !b ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(dir.path.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(dir.path + "/r.json"), "new\n");
  EXPECT_EQ(read_file(host.path + "/canary"), "CANARY\n");
}

}  // namespace

// What a run takes from the host is its own: memory is judged by the run's control group
// wherever the memory sits and whichever process the kernel ends for it, and two kit runs on
// one host never run contestants under one uid.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/uid_lock.h"
#include "kit_fixture.h"

namespace {

using fixture::Graded;
using fixture::grade;
using fixture::ProdpowTests;

const long top_uid = 4000000000L;

// Memory that no process holds (pipe and socket buffers, charged to the run's group, with the
// program itself down to a few resident pages, so that the kernel's killer would rather take
// a larger process of the sandbox's own), or that a child takes while the program sleeps on:
// each is the memory limit, not the sandbox's failure nor the wall-time limit.
TEST(Memory, TheRunsGroupOutOfMemoryIsTheMemoryLimit) {
  NEED_SANDBOX();
  ProdpowTests tests(2);
  for (const char* mode : {"pipes", "sockets", "child"}) {
    Graded g = grade(tests, {HOG, mode}, {"--memory", "16", "--time", "1", "--wall", "2"});
    EXPECT_EQ(g.ran.code, 0) << mode << g;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(g.status(k), "memory-limit") << mode << ", test " << k << g;
      EXPECT_EQ(g.test(k).value("points", -1), 0) << mode << ", test " << k << g;
    }
  }
}

// The processes of the stand-in `mode` of hog now running, by their command line (the kit runs
// a copy of it, under another folder).
int running(const std::string& mode) {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (struct dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string cmdline = blackbox::read_file(std::string("/proc/") + e->d_name + "/cmdline");
    const std::string want = std::string("/hog") + '\0' + mode + '\0';
    if (cmdline.size() >= want.size() && cmdline.compare(cmdline.size() - want.size(), want.size(), want) == 0) ++count;
  }
  closedir(proc);
  return count;
}

// One kit run holds 64 processes, sleeping, in its slot; another, beside it with the same
// default uid base, runs an honest program of 4 threads. Sharing a uid, the kernel counts
// both runs' processes together and the honest threads cannot start.
TEST(Uids, TwoKitRunsAtOnceShareNoUid) {
  NEED_SANDBOX();
  ProdpowTests hog_tests(1), honest_tests(5);
  fixture::RecordFile hog_record;
  blackbox::TempDir logs;
  pid_t hog = blackbox::start_command({fixture::kit, "grade", "--problem", "prodpow", "--tests", hog_tests.dir.path,
                                       "--json", hog_record.path, "--time", "1", "--wall", "4", "--", HOG, "procs"},
                                      logs.path, logs.path + "/out", logs.path + "/err");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (running("procs") < 64 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int held = running("procs");

  Graded honest = grade(honest_tests, {HOG, "threads"});
  const int hog_code = blackbox::wait_command(hog);
  ASSERT_GE(held, 64) << "the hog never held its processes:\n" << blackbox::read_file(logs.path + "/err");
  EXPECT_EQ(honest.ran.code, 0) << honest;
  for (int k = 0; k < 5; ++k) EXPECT_EQ(honest.verdict(k), "correct") << "test " << k << honest;
  EXPECT_EQ(hog_code, 0) << blackbox::read_file(logs.path + "/err");
  fixture::json record = hog_record.read();
  ASSERT_TRUE(record.contains("contestants")) << blackbox::read_file(logs.path + "/err");
  EXPECT_EQ(record["contestants"][0]["problems"][0]["tests"][0].value("status", ""), "wall-time-limit")
      << record.dump(1);
}

// The scoreboard at the end of kit contest's output.
std::string scoreboard_of(const std::string& out) {
  std::size_t at = out.find("== scoreboard\n");
  return at == std::string::npos ? "(no scoreboard)\n" + out : out.substr(at);
}

// The bundled main job beside a kit run whose contestant holds 64 processes: every bundled
// contestant scores what it scores alone.
TEST(Uids, TheBundledContestBesideAHogScoresAsAlone) {
  NEED_SANDBOX();
  ProdpowTests hog_tests(1);
  blackbox::TempDir logs;
  pid_t hog = blackbox::start_command({fixture::kit, "grade", "--problem", "prodpow", "--tests", hog_tests.dir.path,
                                       "--time", "1", "--wall", "10", "--", HOG, "procs"},
                                      logs.path, "/dev/null", logs.path + "/err");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (running("procs") < 64 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int held = running("procs");
  // A fresh results store of its own: graded beside the hog, not taken from another round.
  blackbox::Ran bundled = blackbox::run_command(
      {"sh", "scripts/grade-bundled", KIT_BUILD_DIR, "--store", logs.path + "/r.db"}, KIT_SOURCE_DIR);
  kill(hog, SIGINT);
  blackbox::wait_command(hog);
  ASSERT_GE(held, 64) << "the hog never held its processes:\n" << blackbox::read_file(logs.path + "/err");
  EXPECT_EQ(bundled.code, 0) << bundled;
  std::string want = blackbox::read_file(std::string(KIT_SOURCE_DIR) + "/examples/contest/contest.expected");
  EXPECT_EQ(scoreboard_of(bundled.out), scoreboard_of(want)) << bundled;
}

// Uids named by --uid-base that another kit run holds are not shared: the kit says which and
// runs nothing.
TEST(Uids, AGivenUidBaseThatIsBusyStopsTheKit) {
  NEED_SANDBOX();
  kit::UidLocks other;
  std::string error;
  ASSERT_TRUE(other.take(63000, 2, false, top_uid, error)) << error;
  const std::string first = std::to_string(other.first());
  const std::string second = std::to_string(other.first() + 1);
  ProdpowTests tests(1);
  Graded g = grade(tests, {HOG, "threads"}, {"--uid-base", first, "-j", "3"});
  EXPECT_EQ(g.ran.code, 1) << g;
  EXPECT_EQ(g.ran.err, "kit grade: uids " + first + ", " + second +
                           " are in use by another kit run (give another --uid-base, or none to take free ones)\n")
      << g;
  EXPECT_EQ(g.ran.out, "") << g;

  fixture::Round round;
  round.source("ana", "prodpow.c", "int main(void) { return 0; }\n");
  blackbox::Ran contest = round.run({"--uid-base", second, "-j", "2"});
  EXPECT_EQ(contest.code, 1) << contest;
  EXPECT_EQ(contest.err, "kit contest: uid " + second +
                             " is in use by another kit run (give another --uid-base, or none to take free ones)\n")
      << contest;
  EXPECT_EQ(contest.out, "") << contest;
}

// The locks themselves, in a folder of the test's own: the next free uids in a row, the busy
// ones named, and a lock kept for as long as a forked worker holds it.
TEST(UidLocks, ASecondTakerGetsTheNextFreeOrHearsWhichAreBusy) {
  blackbox::TempDir dir;
  const std::string folder = dir.path + "/locks";
  std::string error;
  kit::UidLocks a(folder), b(folder), gap(folder), c(folder);
  ASSERT_TRUE(a.take(60000, 2, false, top_uid, error)) << error;
  EXPECT_EQ(a.first(), 60000);
  ASSERT_TRUE(b.take(60000, 2, false, top_uid, error)) << error;
  EXPECT_EQ(b.first(), 60002);
  ASSERT_TRUE(gap.take(60005, 1, true, top_uid, error)) << error;
  // 60004 is free but 60005 is not: two in a row start after it.
  ASSERT_TRUE(c.take(60000, 2, false, top_uid, error)) << error;
  EXPECT_EQ(c.first(), 60006);

  kit::UidLocks d(folder);
  EXPECT_FALSE(d.take(60001, 3, true, top_uid, error));
  EXPECT_EQ(error, "uids 60001, 60002, 60003 are in use by another kit run");
  EXPECT_TRUE(d.take(60004, 1, true, top_uid, error)) << error;
  kit::UidLocks e(folder);
  EXPECT_FALSE(e.take(60008, 2, false, 60008, error));
  EXPECT_EQ(error, "no 2 free uids in a row from 60008 to 60008");
  EXPECT_FALSE(e.take(60005, 1, true, top_uid, error));
  EXPECT_EQ(error, "uid 60005 is in use by another kit run");
}

TEST(UidLocks, AForkedWorkerKeepsTheLockAfterTheKitLetsGo) {
  blackbox::TempDir dir;
  const std::string folder = dir.path + "/locks";
  std::string error;
  auto taker = std::make_unique<kit::UidLocks>(folder);
  ASSERT_TRUE(taker->take(60010, 1, true, top_uid, error)) << error;
  kit::Pipe go;
  ASSERT_TRUE(kit::make_pipe(go, 0));
  pid_t worker = fork();
  if (worker == 0) {
    char c;
    ssize_t n = read(go.read.get(), &c, 1);
    _exit(n == 1 ? 0 : 1);
  }
  taker.reset();
  kit::UidLocks other(folder);
  EXPECT_FALSE(other.take(60010, 1, true, top_uid, error));
  ssize_t n = write(go.write.get(), "x", 1);
  EXPECT_EQ(n, 1);
  waitpid(worker, nullptr, 0);
  EXPECT_TRUE(other.take(60010, 1, true, top_uid, error)) << error;
}

// A folder of locks that someone else could reach, or a lock that is a planted link, is
// refused, and the link's target is never made.
TEST(UidLocks, NothingPlantedIsFollowed) {
  blackbox::TempDir dir;
  std::string error;
  const std::string real = dir.path + "/real", link = dir.path + "/link", open_to_all = dir.path + "/open";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(open_to_all.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_to_all.c_str(), 0755), 0);
  EXPECT_FALSE(kit::UidLocks(link).take(60000, 1, false, top_uid, error));
  EXPECT_EQ(error, "cannot open the folder of uid locks " + link + ": Not a directory");
  EXPECT_FALSE(kit::UidLocks(open_to_all).take(60000, 1, false, top_uid, error));
  EXPECT_EQ(error, "the folder of uid locks " + open_to_all + " is not the kit user's alone (mode 0700)");

  const std::string target = dir.path + "/target";
  ASSERT_EQ(symlink(target.c_str(), (real + "/uid-60000").c_str()), 0);
  EXPECT_FALSE(kit::UidLocks(real).take(60000, 1, false, top_uid, error));
  EXPECT_EQ(error, "cannot open the uid lock " + real + "/uid-60000: Too many levels of symbolic links");
  struct stat st;
  EXPECT_NE(lstat(target.c_str(), &st), 0);
}

}  // namespace

namespace {

// Processes that sleep under `uid` until the object goes, as another user of the host would
// keep them.
struct ProcessesOf {
  ProcessesOf(uid_t uid, int count) {
    kit::make_pipe(hold, O_CLOEXEC);
    for (int k = 0; k < count; ++k) {
      pid_t pid = fork();
      if (pid == 0) {
        hold.write.reset();
        char c;
        if (setgid(uid) == 0 && setuid(uid) == 0) while (read(hold.read.get(), &c, 1) < 0) {}
        _exit(0);
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~ProcessesOf() {
    hold.write.reset();
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
  kit::Pipe hold;
  std::vector<pid_t> pids;
};

// The slot's uid has more processes on the host than a run may have, so the kernel refuses
// to start the program (EAGAIN): the host's doing, so the kit's failure, never the program's.
TEST(Start, AProgramTheHostRefusesToStartIsTheKitsFailure) {
  NEED_SANDBOX();
  std::string error;
  long uid = 0;
  {
    kit::UidLocks probe;
    ASSERT_TRUE(probe.take(62000, 1, false, top_uid, error)) << error;
    uid = probe.first();
  }
  ProcessesOf others(static_cast<uid_t>(uid), 6);
  ProdpowTests tests(1);
  Graded g = grade(tests, {HOG, "threads"}, {"--uid-base", std::to_string(uid), "--processes", "4"});
  EXPECT_EQ(g.ran.code, 1) << g;
  EXPECT_EQ(g.status(0), "sandbox-error") << g;
  EXPECT_NE(g.ran.out.find("test 0: the sandbox failed: starting the program: Resource temporarily unavailable"),
            std::string::npos)
      << g;
}

// kit doctor says whether the sandbox's own processes could be given the lowest score for
// the kernel's memory killer, which root without CAP_SYS_RESOURCE cannot.
TEST(Doctor, SaysWhetherTheMemoryKillerScoreCouldBeSet) {
  NEED_SANDBOX();
  pid_t pid = fork();
  if (pid == 0) {
    kit::Fd fd(open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
    _exit(fd && write(fd.get(), "-1000", 5) == 5 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const bool lowered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  blackbox::Ran r = blackbox::run_command({fixture::kit, "doctor"});
  const std::string line =
      std::string("ok   the sandbox's own processes out of the memory killer's reach: ") +
      "outside the run's control group; oom_score_adj -1000" +
      (lowered ? "\n" : " could not be set (Permission denied): the host's own memory killer may take them\n");
  EXPECT_NE(r.out.find(line), std::string::npos) << r;
}

}  // namespace

// Nothing a run leaves reaches a later run, and the run learns nothing of the host, through
// what no namespace covers: the uid's keyrings, an abstract socket, the host's /proc; and the
// system calls refused to the program fail with an errno, not with the run. The stand-in
// contestant hands in the right answer only when its attack failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "kitio_names.h"
#include "sandbox/sandbox.h"

namespace {

using fixture::Graded;

const std::string trespass = TRESPASS;

struct Tests : fixture::ProdpowTests {
  explicit Tests(int count) : ProdpowTests(count) { open_to_everyone(); }
};

// One slot's runs, one test after another, each uid base the test's own: the first test plants
// what the second looks for.
TEST(Isolation, NothingOfARunReachesTheSlotsNextRun) {
  NEED_SANDBOX();
  // The kernel's collector takes the self-held socket some time after its close, often before
  // the next run: the namespace's counters are left whatever it does.
  const std::pair<const char*, const char*> attacks[] = {
      {"keyring", "61600"}, {"abstract", "61610"}, {"counter", "61620"}};
  Tests tests(3);
  for (auto [mode, uid_base] : attacks) {
    Graded g = fixture::grade(tests, {trespass, mode}, {"--uid-base", uid_base});
    EXPECT_EQ(g.ran.code, 0) << mode << "\n" << g.ran.err;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g.verdict(k), "correct") << mode << " test " << k << "\n" << g;
  }
}

// Two tests, so that the second run sees the program's folder as the slot kept it.
TEST(Isolation, ProcShowsNoFigureNorPathOfTheHost) {
  NEED_SANDBOX();
  Tests tests(2);
  for (const char* mode : {"proc", "mounts"}) {
    Graded g = fixture::grade(tests, {trespass, mode});
    for (int k = 0; k < 2; ++k) EXPECT_EQ(g.verdict(k), "correct") << mode << " test " << k << "\n" << g;
  }
}

// One run of `argv` as uid 61630 with the stand-in's folder at /prog; its box's `file` after.
std::string run_for(const std::vector<std::string>& argv, const std::string& file, kit::RunResult* result) {
  blackbox::TempDir box;
  chown(box.path.c_str(), 61630, 61630);
  kit::sandbox::Request s;
  s.argv = argv;
  s.binds.push_back({trespass.substr(0, trespass.rfind('/')), "/prog", false});
  s.box = box.path;
  s.uid = s.gid = 61630;
  s.limits.cpu_s = 5;
  *result = kit::sandbox::run(s);
  kit::sandbox::finish();
  return blackbox::read_file(box.path + "/" + file);
}

// One run of `argv` as `uid`, in a box of its own, with 5 s of CPU.
kit::RunResult run_as(uid_t uid, const std::vector<std::string>& argv) {
  blackbox::TempDir box;
  chown(box.path.c_str(), uid, uid);
  kit::sandbox::Request s;
  s.argv = argv;
  s.box = box.path;
  s.uid = s.gid = uid;
  s.limits.cpu_s = 5;
  return kit::sandbox::run(s);
}

// Live processes of `uid` on the host.
int processes_of(uid_t uid) {
  int n = 0;
  for (const std::string& e : kitio::entries("/proc")) {
    struct stat st;
    if (e[0] >= '0' && e[0] <= '9' && stat(("/proc/" + e).c_str(), &st) == 0 && st.st_uid == uid) ++n;
  }
  return n;
}

// A run is over only with every process of it ended: when its result is given, nothing that
// the program left behind (in the background, or orphaned) is alive, run after run.
TEST(Isolation, ARunIsOverOnlyWithEveryProcessOfItEnded) {
  NEED_SANDBOX();
  for (int k = 0; k < 5; ++k) {
    const kit::RunResult r = run_as(
        61640, {"/bin/sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do sleep 30 & done; (sleep 30 &); exit 0"});
    EXPECT_EQ(kit::describe(r), "exit 0") << r.detail;
    EXPECT_EQ(processes_of(61640), 0) << "run " << k << ": processes of the run still alive";
  }
  kit::sandbox::finish();
}

// The view a slot keeps is built beside the kit, never in its place: after runs that build one
// and enter it, the kit's own mount namespace, root and working folder are what they were.
TEST(Isolation, TheKeptViewLeavesTheKitWhereItWas) {
  NEED_SANDBOX();
  auto where = [] {
    char ns[64] = {};
    struct stat root;
    char cwd[4096] = {};
    if (readlink("/proc/self/ns/mnt", ns, sizeof ns - 1) < 0 || stat("/", &root) != 0 || !getcwd(cwd, sizeof cwd))
      return std::string("unreadable");
    return std::string(ns) + " root " + std::to_string(root.st_dev) + ":" + std::to_string(root.st_ino) + " in " + cwd;
  };
  const std::string before = where();
  for (int k = 0; k < 2; ++k) {
    const kit::RunResult r = run_as(61650, {"/bin/sh", "-c", "exit 3"});
    EXPECT_EQ(kit::describe(r), "exit 3") << "run " << k << ": " << r.detail;
    EXPECT_EQ(where(), before) << "after run " << k;
  }
  kit::sandbox::finish();
}

TEST(Isolation, RefusedCallsFailWithAnErrnoAndTheRunGoesOn) {
  NEED_SANDBOX();
  kit::RunResult r;
  std::string calls = run_for({"/prog/trespass", "calls"}, "calls", &r);
  EXPECT_EQ(kit::describe(r), "exit 0") << r.detail;
  EXPECT_EQ(calls,
            "add_key EPERM\n"
            "request_key EPERM\n"
            "keyctl EPERM\n"
            "io_uring_setup ENOSYS\n"
            "userfaultfd EPERM\n"
            "perf_event_open EPERM\n"
            "clone3 ENOSYS\n"
            "ptrace EPERM\n"
            "unshare-user EPERM\n"
            "clone-user EPERM\n"
            "thread ok\n"
            "fork ok\n");
}

// Python and the C library count the processors without /proc/stat: by the affinity mask,
// which the run inherits from the kit.
TEST(Isolation, RuntimesStillCountTheProcessors) {
  NEED_SANDBOX();
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const std::string n = std::to_string(CPU_COUNT(&set));
  kit::RunResult r;
  std::string seen = run_for({"/bin/sh", "-c",
                              "python3 -c 'import os; print(os.cpu_count())' > count; getconf _NPROCESSORS_ONLN >> count"},
                             "count", &r);
  EXPECT_EQ(kit::describe(r), "exit 0") << r.detail;
  EXPECT_EQ(seen, n + "\n" + n + "\n");
}

TEST(Isolation, DoctorShowsTheFilterAndTheNetworkPerRun) {
  NEED_SANDBOX();
  blackbox::Ran r = blackbox::run_command({fixture::kit, "doctor"});
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("ok   network namespace: loopback only, a fresh one per run\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok   system call filter: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("its own /proc (its processes only)"), std::string::npos) << r.out;
}

}  // namespace

// The sandbox of kit grade against hostile stand-in contestants: each tries one attack and
// hands in the right answer only when it failed, so "correct" means the sandbox held. These
// need root and namespaces; on CI (where both are there) they never skip.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "kitio.h"
#include "sandbox/sandbox.h"
#include "base/slot.h"
#include "base/stage.h"

namespace {

using blackbox::Ran;
using fixture::behave;
using fixture::bin;
using fixture::Graded;
using fixture::json;

const std::string bigarray = BIGARRAY;

// Tests 0 (m = 2 over 4) and 1 (m = 2 over 2 and 2), world-readable as a careless organiser leaves them.
struct Tests : fixture::ProdpowTests {
  explicit Tests(int count = 2) : ProdpowTests(count) { open_to_everyone(); }
};

// The kit's temporary folders in `tmpdir` when it is given.
Graded grade(const Tests& tests, const std::vector<std::string>& program, const std::vector<std::string>& extra = {},
             const std::string& tmpdir = "") {
  std::vector<std::string> prefix;
  if (!tmpdir.empty()) prefix = {"env", "TMPDIR=" + tmpdir};
  return fixture::grade(tests, program, extra, prefix);
}

// Processes still alive of the uids from `base` on (each test that counts them gives the kit
// a range of its own, since tests run side by side).
int leftovers(int base) {
  int n = 0;
  if (DIR* d = opendir("/proc")) {
    while (struct dirent* e = readdir(d)) {
      struct stat st;
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      if (stat((std::string("/proc/") + e->d_name).c_str(), &st) == 0 && st.st_uid >= static_cast<uid_t>(base) &&
          st.st_uid < static_cast<uid_t>(base + 16))
        ++n;
    }
    closedir(d);
  }
  return n;
}

struct Attack {
  const char* mode;
  std::vector<std::string> options;
};

TEST(Sandbox, AttacksThatLookAroundFindNothing) {
  NEED_SANDBOX();
  // A root-only file that the kit holds open, as if its caller had leaked it.
  blackbox::TempDir secret;
  blackbox::write_file(secret.path + "/key", "secret\n");
  chmod((secret.path + "/key").c_str(), 0600);
  int leaked = open((secret.path + "/key").c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);
  setenv("KIT_TESTS_FOLDER", "/somewhere/tests", 1);
  const Attack attacks[] = {
      {"search", {"--time", "5"}},  // the whole view, for answers and the kit's folders
      {"spy", {}},                  // other processes' command lines, its environment
      {"fds", {}},                  // inherited descriptors
      {"note", {}},                 // notes left in /tmp, /dev/shm, /var/tmp by the first test
      {"net", {}},                  // network devices
  };
  Tests tests;
  for (const Attack& a : attacks) {
    Graded g = grade(tests, {behave, a.mode}, a.options);
    EXPECT_EQ(g.ran.code, 0) << a.mode << "\n" << g.ran.err;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(g.verdict(k), "correct") << a.mode << " test " << k << "\n" << g;
  }
  unsetenv("KIT_TESTS_FOLDER");
  close(leaked);
  EXPECT_NE(access("/var/tmp/kit-note", F_OK), 0);
  EXPECT_NE(access("/dev/shm/kit-note", F_OK), 0);
}

TEST(Sandbox, NoSocketOfTheHostIsReachable) {
  NEED_SANDBOX();
  blackbox::TempDir dir;
  chmod(dir.path.c_str(), 0755);
  std::string file = dir.path + "/sock";
  int abstract = socket(AF_UNIX, SOCK_STREAM, 0), named = socket(AF_UNIX, SOCK_STREAM, 0),
      tcp = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, "\0kit-test-abstract", 18);
  ASSERT_EQ(bind(abstract, reinterpret_cast<sockaddr*>(&a), sizeof(sa_family_t) + 18), 0);
  sockaddr_un f{};
  f.sun_family = AF_UNIX;
  std::strncpy(f.sun_path, file.c_str(), sizeof f.sun_path - 1);
  ASSERT_EQ(bind(named, reinterpret_cast<sockaddr*>(&f), sizeof f), 0);
  chmod(file.c_str(), 0777);
  sockaddr_in t{};
  t.sin_family = AF_INET;
  t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&t), sizeof t), 0);
  socklen_t len = sizeof t;
  getsockname(tcp, reinterpret_cast<sockaddr*>(&t), &len);
  for (int s : {abstract, named, tcp}) ASSERT_EQ(listen(s, 8), 0);
  Tests tests(1);
  Graded g = grade(tests, {behave, "sockets", file, std::to_string(ntohs(t.sin_port))});
  EXPECT_EQ(g.verdict(0), "correct") << g;
  // The same attack outside the sandbox reaches all three: the stand-in can tell.
  blackbox::TempDir box;
  Ran plain = blackbox::run_command({behave, "sockets", file, std::to_string(ntohs(t.sin_port))}, box.path);
  EXPECT_EQ(blackbox::read_file(box.path + "/prodpow.out"), "0\r\n");
  for (int s : {abstract, named, tcp}) close(s);
}

TEST(Sandbox, LimitsCoverEveryProcessOfTheRun) {
  NEED_SANDBOX();
  Tests tests(1);
  // CPU spread over 8 processes, under a CPU limit of 0.5 s.
  Graded cpu = grade(tests, {behave, "cpuspread"}, {"--time", "0.5", "--wall", "10"});
  EXPECT_EQ(cpu.status(0), "time-limit") << cpu;
  EXPECT_GE(cpu.test(0).value("cpu_s", 0.0), 0.5);
  EXPECT_LT(cpu.test(0).value("cpu_s", 99.0), 1.5);
  EXPECT_LT(cpu.test(0).value("wall_s", 99.0), 3.0);
  // 6 x 60 MiB under 128 MiB: the peak is the whole run's, and the verdict says memory.
  Graded mem = grade(tests, {behave, "memspread"}, {"--memory", "128", "--time", "2"});
  EXPECT_EQ(mem.status(0), "memory-limit") << mem;
  EXPECT_GE(mem.test(0).value("peak_kib", 0L), 100L * 1024);
  // A 300 MiB array under 256 MiB is a memory verdict, not a crash.
  Graded big = grade(tests, {bigarray}, {"--memory", "256", "--time", "2"});
  EXPECT_EQ(big.status(0), "memory-limit") << big;
  // A fork bomb ends at the process limit and the CPU limit, and takes nothing with it.
  Graded bomb = grade(tests, {behave, "forkbomb"}, {"--time", "0.5", "--uid-base", "61000"});
  EXPECT_EQ(bomb.status(0), "time-limit") << bomb;
  EXPECT_LT(bomb.seconds, 10.0);
  EXPECT_EQ(leftovers(61000), 0);
}

TEST(Sandbox, FullFoldersStayInTheRun) {
  NEED_SANDBOX();
  Tests tests(1);
  blackbox::TempDir tmp;
  Graded g = grade(tests, {behave, "fill"}, {"--time", "10", "--wall", "30"}, tmp.path);
  EXPECT_EQ(g.ran.code, 0) << g.ran.err;
  EXPECT_EQ(g.verdict(0), "correct") << g;
  EXPECT_NE(access("/tmp/fill0", F_OK), 0);
  EXPECT_NE(access("/dev/shm/fill0", F_OK), 0);
  // The kit's own folder is gone with the run, and held no more than the box's bound.
  EXPECT_EQ(kitio::entries(tmp.path), std::vector<std::string>{});
}

TEST(Sandbox, ADaemonDiesWithItsTestAndPlantsNothing) {
  NEED_SANDBOX();
  Tests tests;
  blackbox::TempDir victim;
  std::string target = victim.path + "/victim";
  blackbox::write_file(target, "untouched\n");
  Graded g = grade(tests, {behave, "daemon", target}, {"--wall", "2", "--uid-base", "61100"});
  EXPECT_EQ(g.ran.code, 0) << g.ran.err;
  // The daemon's outputs never count: each run ends with all its processes.
  EXPECT_EQ(g.verdict(0), "missing") << g;
  EXPECT_EQ(g.verdict(1), "missing") << g;
  EXPECT_EQ(blackbox::read_file(target), "untouched\n");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(leftovers(61100), 0);
}

TEST(Sandbox, HostileOutputsAreNotTaken) {
  NEED_SANDBOX();
  const std::pair<const char*, const char*> cases[] = {
      {"outlink", "is a link"},
      {"outfifo", "is a FIFO"},
      {"outhard", "has more than one hard link"},
      {"outdir", "is a folder"},
  };
  Tests tests(1);
  for (auto [mode, why] : cases) {
    Graded g = grade(tests, {behave, mode});
    EXPECT_EQ(g.ran.code, 0) << mode << "\n" << g.ran.err;
    EXPECT_EQ(g.verdict(0), "missing") << mode << "\n" << g;
    EXPECT_NE(g.test(0).value("why", "").find(why), std::string::npos) << mode << "\n" << g;
    EXPECT_LT(g.seconds, 10.0) << mode;
  }
}

TEST(Sandbox, BytesThatAreNotTextAreEscaped) {
  NEED_SANDBOX();
  Tests tests(1);
  Graded g = grade(tests, {behave, "bytes"});
  EXPECT_EQ(g.ran.code, 0) << g.ran.err;
  for (const std::string* s : {&g.ran.out, &g.ran.err, &g.raw})
    for (unsigned char c : *s) ASSERT_TRUE(c < 0x80 && c != 0x1b) << blackbox::visible(*s);
  EXPECT_FALSE(g.doc.empty()) << g;
  EXPECT_NE(g.ran.out.find("\\x9b\\xff[2J"), std::string::npos) << g.ran.out;
}

TEST(Sandbox, SignallingEverythingSparesTheOthers) {
  NEED_SANDBOX();
  Tests tests;
  blackbox::TempDir dir;
  fixture::copy_behave(dir.path, {"a-slow", "b-slow", "c-killall", "d-forkbomb", "e-slow"});
  fixture::RecordFile record;
  Ran r = blackbox::run_command({bin + "/kit", "grade", "--problem", "prodpow", "--tests", tests.dir.path,
                                 "--contestants", dir.path, "-j", "5", "--time", "1", "--uid-base", "61200",
                                 "--json", record.path});
  EXPECT_EQ(r.code, 0) << r;
  for (const char* name : {"a-slow", "b-slow", "e-slow"})
    EXPECT_NE(r.out.find(std::string("Programul ") + name + " a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  json doc = record.read();
  EXPECT_EQ(doc["scoreboard"][0]["total"], 10);
  EXPECT_EQ(doc["scoreboard"][2]["total"], 10);
  EXPECT_EQ(leftovers(61200), 0);
}

TEST(Sandbox, TheResultsRecordTheProtections) {
  NEED_SANDBOX();
  Tests tests(1);
  Graded g = grade(tests, {behave, "answer"});
  ASSERT_EQ(g.doc.value("format", ""), "kit-results 1") << g;
  EXPECT_EQ(g.doc["command"], "grade");
  ASSERT_FALSE(g.doc["sandbox"].empty());
  for (const json& p : g.doc["sandbox"]) EXPECT_TRUE(p["held"].get<bool>()) << p.dump();
  EXPECT_EQ(g.doc["problems"][0]["limits"]["memory_mib"], 256);
  EXPECT_EQ(g.doc["scoreboard"][0]["total"], 5);
  EXPECT_EQ(g.ran.err.find("kit grade: missing: "), std::string::npos) << g.ran.err;
}

// One slot's runs one after another with other limits, as a compiler's run and the program's
// would have them: each run has its own limits and counts, never the last run's.
TEST(Sandbox, EachRunOfASlotHasItsOwnLimits) {
  NEED_SANDBOX();
  blackbox::TempDir box;
  chown(box.path.c_str(), 61400, 61400);
  std::size_t slash = bigarray.rfind('/');
  kit::sandbox::Request s;
  s.argv = {"/prog/" + bigarray.substr(slash + 1)};
  s.binds.push_back({bigarray.substr(0, slash), "/prog", false});
  s.box = box.path;
  s.uid = s.gid = 61400;
  s.limits.cpu_s = 2;
  const std::pair<long, kit::Ended> runs[] = {
      {64, kit::Ended::memory_limit}, {512, kit::Ended::exited}, {0, kit::Ended::exited}, {128, kit::Ended::memory_limit}};
  for (auto [memory, ended] : runs) {
    s.limits.memory_mib = memory;
    kit::RunResult r = kit::sandbox::run(s);
    EXPECT_EQ(kit::status_word(r.ended), std::string(kit::status_word(ended))) << memory << " MiB: " << r.detail;
    if (ended == kit::Ended::exited) {
      EXPECT_GE(r.peak_kib, 290L * 1024) << memory << " MiB";
    }
    unlink((box.path + "/prodpow.out").c_str());
  }
  kit::sandbox::finish();
}

// One process's runs one after another, as a slot has them, in two shapes of view: each sees
// its own folders only, finds /tmp and /dev/shm empty whatever the run before left there (a
// folder closed to everyone too), and mounts nothing that a later run of the same shape sees.
TEST(Sandbox, ASlotsRunsShareNothingOfTheirViews) {
  NEED_SANDBOX();
  blackbox::TempDir first, second, extra;
  for (const auto* d : {&first, &second}) chmod(d->path.c_str(), 0755);
  blackbox::write_file(first.path + "/first", "");
  blackbox::write_file(second.path + "/second", "");
  const char* look =
      "ls /prog > seen; find /tmp /dev/shm -mindepth 1 | wc -l > left; wc -l < /proc/self/mountinfo > mounts;"
      "touch /tmp/note /dev/shm/note; mkdir -p /tmp/closed/in; touch /tmp/closed/in/note; chmod 000 /tmp/closed";
  struct Run {
    const blackbox::TempDir* prog;
    bool extra;
    const char* seen;
  } runs[] = {{&first, false, "first\n"}, {&second, true, "second\n"}, {&first, false, "first\n"},
              {&second, false, "second\n"}};
  std::string mounts;
  for (const Run& run : runs) {
    blackbox::TempDir box;
    chown(box.path.c_str(), 61500, 61500);
    kit::sandbox::Request s;
    s.argv = {"/bin/sh", "-c", look};
    s.box = box.path;
    s.uid = s.gid = 61500;
    s.limits.cpu_s = 2;
    s.binds.push_back({run.prog->path, "/prog", false});
    if (run.extra) s.binds.push_back({extra.path, "/extra", true});
    kit::RunResult r = kit::sandbox::run(s);
    ASSERT_EQ(kit::status_word(r.ended), std::string(kit::status_word(kit::Ended::exited))) << r.detail;
    EXPECT_EQ(blackbox::read_file(box.path + "/seen"), run.seen);
    EXPECT_EQ(blackbox::read_file(box.path + "/left"), "0\n") << run.seen;
    std::string m = blackbox::read_file(box.path + "/mounts");
    if (!run.extra) {
      if (mounts.empty()) mounts = m;
      EXPECT_EQ(m, mounts) << run.seen;
    }
  }
  kit::sandbox::finish();
}

// Runs the kit and sends it `sig` after `after` seconds; the exit code, -1 for a signal.
int interrupted_run(const std::vector<std::string>& argv, int sig, double after, double* took) {
  auto t0 = std::chrono::steady_clock::now();
  blackbox::TempDir here;
  pid_t pid = blackbox::start_command(argv, here.path, "/dev/null", "/dev/null");
  std::this_thread::sleep_for(std::chrono::duration<double>(after));
  kill(pid, sig);
  int code = blackbox::wait_command(pid);
  *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return code;
}

TEST(Sandbox, AnInterruptStopsEveryRunAndThenCleansUp) {
  NEED_SANDBOX();
  Tests tests(4);
  blackbox::TempDir dir, tmp;
  fixture::copy_behave(dir.path, {"a-sleep", "b-sleep", "c-sleep"});
  for (int sig : {SIGTERM, SIGINT}) {
    double took = 0;
    int code = interrupted_run({"env", "TMPDIR=" + tmp.path, bin + "/kit", "grade", "--problem", "prodpow", "--tests",
                                tests.dir.path, "--contestants", dir.path, "-j", "2", "--wall", "5", "--uid-base", "61300"},
                               sig, 0.5, &took);
    EXPECT_EQ(code, 130) << sig;
    EXPECT_LT(took, 3.0) << sig;
    EXPECT_EQ(kitio::entries(tmp.path), std::vector<std::string>{}) << sig;
    EXPECT_EQ(leftovers(61300), 0) << sig;
  }
}

// Staging works on descriptors and never through a link a contestant left: a tree with a link
// to an outside folder and a folder closed to everyone is removed, and the outside is not.
TEST(Stage, NothingIsFollowedOutOfTheTree) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a tree to another user needs root";
  blackbox::TempDir dir, outside;
  blackbox::write_file(outside.path + "/keep", "keep\n");
  const std::string tree = dir.path + "/tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/closed").c_str(), 0755);
  blackbox::write_file(tree + "/closed/old", "old\n");
  chmod((tree + "/closed").c_str(), 0);
  symlink(outside.path.c_str(), (tree + "/out").c_str());
  symlink((outside.path + "/keep").c_str(), (tree + "/file").c_str());

  // The owner changes on the tree's own entries only.
  int fd = kit::stage::open_dir(tree);
  ASSERT_GE(fd, 0);
  chmod((tree + "/closed").c_str(), 0755);
  EXPECT_TRUE(kit::stage::hand_over(fd, 61500, 61500));
  struct stat st;
  ASSERT_EQ(stat((outside.path + "/keep").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  ASSERT_EQ(stat((tree + "/closed/old").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 61500u);
  chmod((tree + "/closed").c_str(), 0);

  // A copy is never made through a link, nor over a file that is there.
  EXPECT_FALSE(kit::stage::copy_file_at(fd, "file", fd, "copy", 0644));
  blackbox::write_file(tree + "/new", "new\n");
  EXPECT_FALSE(kit::stage::copy_file_at(fd, "new", fd, "file", 0644));
  EXPECT_EQ(blackbox::read_file(outside.path + "/keep"), "keep\n");
  close(fd);

  EXPECT_TRUE(kit::stage::remove_tree(tree));
  EXPECT_NE(access(tree.c_str(), F_OK), 0);
  EXPECT_EQ(blackbox::read_file(outside.path + "/keep"), "keep\n");
  EXPECT_TRUE(kit::stage::remove_tree(tree));  // gone already: nothing left, so true
}

// As an ordinary user the sandbox hangs from a user namespace of each run's own, where the
// kernel allows them (the ids are root's), with limits over the whole run where a control
// group sub-tree is the user's (a delegated one); where either is missing, the kit refuses
// before anything runs, and says what to do, unless told to go without.
TEST(Sandbox, AsAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  if (!blackbox::permissions_are_real()) GTEST_SKIP() << "setpriv cannot drop root's powers here";
  Tests tests;
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                              "--inh-caps=-all", "--bounding-set=-all", "--"};
  auto graded = [&](std::vector<std::string> args, std::string* err) {
    // Open to all, as nobody writes the record.
    fixture::RecordFile record(0777);
    std::vector<std::string> argv = as_nobody;
    argv.insert(argv.end(), {bin + "/kit", "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--json",
                             record.path, "--store", record.dir.path + "/r.db"});
    argv.insert(argv.end(), args.begin(), args.end());
    Ran r = blackbox::run_command(argv);
    *err = r.err + "(exit " + std::to_string(r.code) + ")";
    return r.code == 0 ? record.read() : json::object();
  };
  std::string err;
  bool user_namespaces = blackbox::run_command({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                "unshare", "--user", "--map-root-user", "--mount", "--pid",
                                                "--fork", "true"})
                             .code == 0;
  std::vector<std::string> doctor = as_nobody;
  doctor.push_back(bin + "/kit");
  doctor.push_back("doctor");
  const std::string said = blackbox::run_command(doctor).out;
  const bool groups = said.find("ok   limits over the whole run") != std::string::npos;
  if (user_namespaces && groups) {
    for (const char* mode : {"search", "spy", "fds", "net", "daemon"}) {
      json doc = graded({"--", behave, mode}, &err);
      ASSERT_FALSE(doc.empty()) << mode << ": " << err;
      for (int k = 0; k < 2; ++k) {
        std::string expected = std::string(mode) == "daemon" ? "missing" : "correct";
        EXPECT_EQ(doc["contestants"][0]["problems"][0]["tests"][k]["verdict"], expected) << mode << " " << k;
      }
      // What an ordinary user cannot have is said, in the results and on the console.
      for (const json& p : doc["sandbox"]) {
        std::string name = p["protection"];
        bool held = p["held"];
        EXPECT_EQ(held, name.find("namespace") != std::string::npos || name == "private filesystem view" ||
                            name == "system call filter" || name == "limits over the whole run" ||
                            name == "the sandbox's own processes out of the memory killer's reach")
            << name;
      }
      EXPECT_NE(err.find("kit grade: missing: a user of its own per run slot"), std::string::npos) << err;
    }
    // The user's own control group holds the whole run: its processes may start others, and
    // the CPU of the 8 spinning processes together meets the limit.
    json doc = graded({"--time", "0.5", "--wall", "10", "--", behave, "cpuspread"}, &err);
    EXPECT_EQ(doc["contestants"][0]["problems"][0]["tests"][0]["status"], "time-limit") << err;
  } else {
    // Refused before anything ran, with what is missing and how to get it.
    json doc = graded({"--", behave, "answer"}, &err);
    EXPECT_TRUE(doc.empty());
    EXPECT_NE(err.find("--no-sandbox"), std::string::npos) << err;
    EXPECT_NE(err.find("(exit 2)"), std::string::npos) << err;
    if (user_namespaces) {
      EXPECT_NE(err.find("kit grade: missing: limits over the whole run"), std::string::npos) << err;
      EXPECT_NE(err.find("systemd-run --user --scope -p Delegate=yes kit"), std::string::npos) << err;
      EXPECT_NE(said.find("NO   limits over the whole run"), std::string::npos) << said;
      EXPECT_NE(said.find("run the kit as root"), std::string::npos) << said;
    }
  }

  // Without the sandbox, a folder left closed to everyone is still emptied before the next
  // test, so the next test is never graded on the old output.
  json doc = graded({"--no-sandbox", "--", behave, "lock"}, &err);
  EXPECT_NE(err.find("kit grade: missing: private filesystem view"), std::string::npos) << err;
  ASSERT_FALSE(doc.empty()) << err;
  EXPECT_FALSE(doc["sandbox"][0]["held"].get<bool>());
  auto& t = doc["contestants"][0]["problems"][0]["tests"];
  EXPECT_EQ(t[0]["verdict"], "correct") << doc.dump();
  EXPECT_EQ(t[1]["verdict"], "missing") << doc.dump();
}

// A worker forked from a process that kept a slot's state (its namespaces, its group files)
// starts with none of it, and the inherited descriptors are closed, not shared with the
// parent and every other worker.
TEST(Slot, AForkedWorkerKeepsNothingOfItsParents) {
  kit::Slot& mine = kit::slot();
  mine.runs = 7;
  mine.views.emplace_back();
  mine.views[0].ns = kit::Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(mine.views[0].ns.ok());
  const int inherited = mine.views[0].ns.get();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    kit::Slot& child = kit::slot();
    const bool fresh = child.runs == 0 && child.views.empty() && child.group_files.empty();
    const bool closed = fcntl(inherited, F_GETFD) < 0;
    _exit(fresh && closed ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the worker saw its parent's slot";
  EXPECT_EQ(kit::slot().runs, 7u);
  EXPECT_TRUE(kit::slot().views.at(0).ns.ok()) << "the parent's own state survives its worker";
  kit::slot().views.clear();
  kit::slot().runs = 0;
}

}  // namespace

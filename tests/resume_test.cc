// A round stopped at random moments, by SIGKILL or by an interrupt, many times over, and run
// again each time: the store always opens whole, no run it committed is lost or graded twice,
// the round ends with the scoreboard of one never stopped, and no scratch folder of a
// stopped kit is left once it has ended. KIT_STOPS sets how many stops land (the sanitizer
// build asks for fewer).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "store_query.h"

namespace {

using blackbox::Ran;
using store_query::query;
using store_query::Rows;

// The bundled contest copied to `count` contestants.
struct BundledRound {
  explicit BundledRound(int count) {
    const std::string from = std::string(KIT_SOURCE_DIR) + "/examples/contest/contestants/";
    const char* const names[] = {"ana", "bob", "cid"};
    for (int k = 0; k < count; ++k)
      blackbox::run_command({"cp", "-r", from + names[k % 3], contestants.path + "/c" + std::to_string(k)});
  }
  // kit contest over it at -j 4, run in `dir` (its store kit-results.db there), its scratch
  // folders in `tmp`.
  std::vector<std::string> argv(const std::string& dir, const std::string& tmp) const {
    return {"env",      "TMPDIR=" + tmp, fixture::kit,       "contest", "--problems", std::string(KIT_SOURCE_DIR) + "/examples",
            "--contestants", contestants.path, "-j", "4", "--json", dir + "/r.json"};
  }
  blackbox::TempDir contestants;
};

std::string board_of(const std::string& out) {
  std::size_t at = out.rfind("== scoreboard\n");
  return at == std::string::npos ? "(no scoreboard)\n" + out : out.substr(at);
}

// Each committed run by sitting and test, with the time it was graded. A kit killed as it
// made the store may have left it without its tables: nothing is committed then.
std::map<std::string, std::string> committed(const std::string& store) {
  std::map<std::string, std::string> kept;
  if (query(store, "SELECT count(*) FROM sqlite_master WHERE name = 'runs'") != Rows{{"1"}}) return kept;
  for (const auto& row : query(store, "SELECT key || ' ' || test, graded_at FROM runs")) kept[row[0]] = row[1];
  return kept;
}

// The kit's scratch folders in `tmp`.
std::vector<std::string> scratch_in(const std::string& tmp) {
  std::vector<std::string> found;
  if (DIR* d = opendir(tmp.c_str())) {
    while (struct dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("kit-", 0) == 0) found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

// The processes that hold `file` open, and what it holds.
std::string holders_of(const std::string& file) {
  return blackbox::read_file(file) +
         blackbox::run_command({"sh", "-c", "for p in /proc/[0-9]*; do ls -l $p/fd 2>/dev/null | grep -q '" + file +
                                                "' && echo \"held by ${p#/proc/}: $(cat $p/cmdline | tr '\\0' ' ') "
                                                "(state $(cut -d' ' -f3 $p/stat), parent $(cut -d' ' -f4 $p/stat))\"; done"})
             .out;
}

// What a person needs to see why scratch folders are left: each one's entries, and the
// processes that hold one of its files open.
std::string left_behind(const std::string& tmp) {
  std::string seen;
  for (const std::string& name : scratch_in(tmp)) {
    const std::string dir = tmp + "/" + name;
    seen += blackbox::run_command({"ls", "-la", dir}).out;
    seen += blackbox::run_command({"sh", "-c", "for p in /proc/[0-9]*; do ls -l $p/fd 2>/dev/null | grep -q '" + dir +
                                                   "' && echo \"held by $(cat $p/cmdline | tr '\\0' ' ')\"; done"})
                .out;
  }
  return seen;
}

int stops_wanted(int fallback) {
  const char* v = std::getenv("KIT_STOPS");
  return v && *v ? std::atoi(v) : fallback;
}

// A moment spread evenly over the orders of magnitude from 2 ms to 2 s: many stops in the
// set-up and in a compilation, as many in the runs and the reports.
useconds_t random_moment(std::mt19937& random) {
  std::uniform_real_distribution<double> exponent(std::log(2000.0), std::log(2000000.0));
  return static_cast<useconds_t>(std::exp(exponent(random)));
}

struct Stopped {
  int landed = 0, rounds = 0;
};

// One stop of the round: started, stopped with `sig` after a random moment, and checked
// against what was committed before it. A round that ended before its stop is compared with
// `whole` and its store removed, for the next stops to make a round anew.
void stop_once(const BundledRound& round, const std::string& dir, const std::string& tmp, int sig, const Ran& whole,
               std::mt19937& random, Stopped& st) {
  const std::string store = dir + "/kit-results.db";
  const bool made = access(store.c_str(), F_OK) == 0;
  std::map<std::string, std::string> before;
  if (made) before = committed(store);
  pid_t pid = blackbox::start_command(round.argv(dir, tmp), dir, dir + "/out", dir + "/err");
  usleep(random_moment(random));
  kill(pid, sig);
  const int code = blackbox::wait_command(pid);
  const std::string out = blackbox::read_file(dir + "/out");
  if (code == 0) {
    EXPECT_EQ(board_of(out), board_of(whole.out)) << "a round that ended before its stop";
    EXPECT_EQ(scratch_in(tmp), std::vector<std::string>{}) << "a round that ended before its stop\n" << left_behind(tmp);
    ++st.rounds;
    blackbox::run_command({"rm", "-f", store, store + "-wal", store + "-shm"});
    return;
  }
  ++st.landed;
  // Stopped by the signal (or, for an interrupt, by the kit at its word), never refused.
  EXPECT_TRUE(code == -1 || (sig == SIGINT && code == 130))
      << "exit " << code << "\n" << out << blackbox::read_file(dir + "/err") << holders_of(store + ".lock");
  // An interrupt that comes before the kit's first line (while the program is loaded) ends
  // it as the signal does, before it printed or kept anything; any later one is the kit's.
  if (sig == SIGINT && !(code == -1 && out.empty())) {
    EXPECT_EQ(code, 130) << out << blackbox::read_file(dir + "/err");
    EXPECT_NE(out.find("run the same command again to grade"), std::string::npos) << out;
  }
  if (access(store.c_str(), F_OK) != 0) {
    EXPECT_FALSE(made) << "stop " << st.landed << ": the store is gone";
    return;
  }
  ASSERT_EQ(query(store, "PRAGMA integrity_check"), (Rows{{"ok"}})) << "stop " << st.landed;
  // Nothing committed is lost, or graded again (a run graded again would have a new time).
  std::map<std::string, std::string> after = committed(store);
  for (const auto& [run, graded] : before) ASSERT_EQ(after[run], graded) << "stop " << st.landed << ": run " << run;
}

void stopped_and_run_again(int sig, int stops) {
  BundledRound round(30);
  blackbox::TempDir whole_dir, dir, tmp;
  Ran whole = blackbox::run_command(round.argv(whole_dir.path, tmp.path), whole_dir.path);
  ASSERT_EQ(whole.code, 0) << whole;
  std::mt19937 random(std::random_device{}());
  Stopped st;
  for (int tries = 0; st.landed < stops && tries < 4 * stops; ++tries) {
    stop_once(round, dir.path, tmp.path, sig, whole, random, st);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GE(st.landed, stops);
  Ran end = blackbox::run_command(round.argv(dir.path, tmp.path), dir.path);
  ASSERT_EQ(end.code, 0) << end << holders_of(dir.path + "/kit-results.db.lock");
  EXPECT_EQ(board_of(end.out), board_of(whole.out));
  fixture::json a = fixture::json::parse(blackbox::read_file(whole_dir.path + "/r.json"));
  fixture::json b = fixture::json::parse(blackbox::read_file(dir.path + "/r.json"));
  EXPECT_EQ(a["scoreboard"], b["scoreboard"]);
  const std::string store = dir.path + "/kit-results.db";
  // Every run of the round once; none was graded twice (a run graded again leaves the one
  // it replaced in the history). 30 contestants, 5 problems (3 of the kit's, 2 packages).
  EXPECT_EQ(query(store, "SELECT count(*) FROM round_entries e JOIN sittings s USING (key) WHERE s.finished = 1"),
            (Rows{{"150"}}));
  EXPECT_EQ(query(store, "SELECT count(*) FROM round_entries JOIN runs USING (key)"),
            query(whole_dir.path + "/kit-results.db", "SELECT count(*) FROM round_entries JOIN runs USING (key)"));
  EXPECT_EQ(query(store, "SELECT count(*) FROM history"), (Rows{{"0"}}));
  EXPECT_EQ(scratch_in(tmp.path), std::vector<std::string>{}) << "a stopped kit's scratch folder is left\n"
                                                              << left_behind(tmp.path);
  std::printf("%d stops landed, %d rounds ended before their stop\n", st.landed, st.rounds);
}

TEST(Resume, ARoundKilledAtRandomMomentsEndsWithTheScoresOfOneNeverStopped) {
  stopped_and_run_again(SIGKILL, stops_wanted(200));
}

TEST(Resume, ARoundInterruptedAtRandomMomentsEndsWithTheScoresOfOneNeverStopped) {
  stopped_and_run_again(SIGINT, stops_wanted(200) / 5);
}

// A killed kit's workers hold the store's lock for a moment after it died: the same command
// run again at once waits for them, instead of refusing the store as another kit's.
TEST(Resume, TheLockOfAKilledKitsWorkersIsWaitedFor) {
  blackbox::TempDir where;
  const std::string lock = where.path + "/kit-results.db.lock";
  // A pid that has ended, as the killed kit's is.
  pid_t gone = blackbox::start_command({"true"}, where.path, where.path + "/o", where.path + "/e");
  blackbox::wait_command(gone);
  blackbox::write_file(lock, std::to_string(gone) + "\n");
  pid_t holder = blackbox::start_command({"flock", lock, "sleep", "0.5"}, where.path, where.path + "/holder.out",
                                         where.path + "/holder.err");
  for (int k = 0; k < 100 && blackbox::run_command({"flock", "-n", lock, "true"}).code == 0; ++k) usleep(5000);
  fixture::ProdpowTests tests(1);
  Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--",
                                 fixture::behave, "answer"},
                                where.path);
  blackbox::wait_command(holder);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(r.err.find("in use by another kit"), std::string::npos) << r;
}

// A killed kit's workers hold its scratch folder's mark for a moment after it died: a kit
// started at once leaves that folder alone at its start, and removes it at its end.
TEST(Resume, AKilledKitsFolderStillHeldAtTheStartIsRemovedAtTheEnd) {
  blackbox::TempDir tmp, where;
  const std::string left = tmp.path + "/kit-grade-killed";
  ASSERT_EQ(mkdir(left.c_str(), 0711), 0);
  blackbox::write_file(left + "/.kit-owner", "");
  // Its mark held for half a second, as a dying worker of the killed kit would.
  pid_t holder = blackbox::start_command({"flock", left + "/.kit-owner", "sleep", "0.5"}, where.path,
                                         where.path + "/holder.out", where.path + "/holder.err");
  for (int k = 0; k < 100 && blackbox::run_command({"flock", "-n", left + "/.kit-owner", "true"}).code == 0; ++k) usleep(5000);
  fixture::ProdpowTests tests(1);
  const std::string prog = where.path + "/late";
  blackbox::write_file(prog, "#!/bin/sh\nsleep 1\nprintf '1\\n2 1\\n' > prodpow.out\n");
  chmod(prog.c_str(), 0755);
  Ran r = blackbox::run_command({"env", "TMPDIR=" + tmp.path, fixture::kit, "grade", "--problem", "prodpow", "--tests",
                                 tests.dir.path, "--", prog},
                                where.path);
  blackbox::wait_command(holder);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.err.find("kit grade: removed 1 scratch folder left by a kit that was killed\n"), std::string::npos) << r;
  EXPECT_EQ(scratch_in(tmp.path), std::vector<std::string>{});
}

// A kit killed between making its folder and marking it leaves the folder empty and
// unmarked: the next kit removes it once it is a few seconds old; a fresh one (a kit between
// the two steps right now) and an unmarked one with something in it are left alone.
TEST(Resume, AnEmptyUnmarkedFolderOfAKilledKitIsRemovedOnceOld) {
  blackbox::TempDir tmp, where;
  for (const char* name : {"kit-grade-old", "kit-grade-fresh", "kit-grade-full"})
    ASSERT_EQ(mkdir((tmp.path + "/" + name).c_str(), 0711), 0);
  blackbox::write_file(tmp.path + "/kit-grade-full/0", "work\n");
  for (const char* name : {"kit-grade-old", "kit-grade-full"})
    ASSERT_EQ(blackbox::run_command({"touch", "-d", "-1 minute", tmp.path + "/" + name}).code, 0);
  fixture::ProdpowTests tests(1);
  Ran r = blackbox::run_command({"env", "TMPDIR=" + tmp.path, fixture::kit, "grade", "--problem", "prodpow", "--tests",
                                 tests.dir.path, "--", fixture::behave, "answer"},
                                where.path);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.err.find("kit grade: removed 1 scratch folder left by a kit that was killed\n"), std::string::npos) << r;
  std::vector<std::string> left = scratch_in(tmp.path);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kit-grade-fresh", "kit-grade-full"}));
}

// A kit marks its folder by a mark it locks before naming it. One killed in that step leaves
// the mark unnamed and unheld: removed once old. One in that step right now (the mark held)
// is left alone, however old its folder looks.
TEST(Resume, AFolderWhoseMarkIsBeingMadeIsLeftAloneUnlessItsMakerDied) {
  blackbox::TempDir tmp, where;
  for (const char* name : {"kit-grade-marking", "kit-grade-cut"}) {
    ASSERT_EQ(mkdir((tmp.path + "/" + name).c_str(), 0711), 0);
    blackbox::write_file(tmp.path + "/" + name + "/.kit-owner-new", "");
    ASSERT_EQ(blackbox::run_command({"touch", "-d", "-1 minute", tmp.path + "/" + name}).code, 0);
  }
  const std::string held = tmp.path + "/kit-grade-marking/.kit-owner-new";
  pid_t holder = blackbox::start_command({"flock", held, "sleep", "3"}, where.path, where.path + "/holder.out",
                                         where.path + "/holder.err");
  for (int k = 0; k < 100 && blackbox::run_command({"flock", "-n", held, "true"}).code == 0; ++k) usleep(5000);
  ASSERT_EQ(blackbox::run_command({"touch", "-d", "-1 minute", tmp.path + "/kit-grade-marking"}).code, 0);
  fixture::ProdpowTests tests(1);
  Ran r = blackbox::run_command({"env", "TMPDIR=" + tmp.path, fixture::kit, "grade", "--problem", "prodpow", "--tests",
                                 tests.dir.path, "--", fixture::behave, "answer"},
                                where.path);
  const std::vector<std::string> left = scratch_in(tmp.path);
  blackbox::wait_command(holder);
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_NE(r.err.find("kit grade: removed 1 scratch folder left by a kit that was killed\n"), std::string::npos) << r;
  EXPECT_EQ(left, std::vector<std::string>{"kit-grade-marking"});
}

// A problem cut short by a kill in its third test: run again, it takes the two tests graded
// before from the store and runs the third alone.
TEST(Resume, AProblemCutShortGradesOnlyItsMissingTests) {
  NEED_SANDBOX();
  blackbox::TempDir tests, where;
  fixture::write_prodpow_tests(tests.path, {"2 1\n4\n", "2 2\n2 2\n", "2 3\n1 2 2\n"});
  // Test 2 (its input holds "1 2 2") outlasts its wall time.
  const std::string prog = where.path + "/slow";
  blackbox::write_file(prog, "#!/bin/sh\ngrep -q '1 2 2' prodpow.in && sleep 30\nprintf '1\\n2 1\\n' > prodpow.out\n");
  chmod(prog.c_str(), 0755);
  const std::vector<std::string> argv = {fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.path,
                                         "--wall", "2", "--", prog};
  pid_t pid = blackbox::start_command(argv, where.path, where.path + "/out", where.path + "/err");
  std::string err;
  for (int k = 0; k < 300 && err.find("test 1 (2 of 3): correct\n") == std::string::npos; ++k) {
    usleep(10000);
    err = blackbox::read_file(where.path + "/err");
  }
  kill(pid, SIGKILL);
  blackbox::wait_command(pid);
  ASSERT_NE(err.find("test 1 (2 of 3): correct\n"), std::string::npos) << err;
  ASSERT_EQ(err.find("test 2 (3 of 3)"), std::string::npos) << "killed too late:\n" << err;
  EXPECT_EQ(query(where.path + "/kit-results.db", "SELECT test, points FROM runs ORDER BY test"),
            (Rows{{"0", "5"}, {"1", "5"}}));

  Ran again = blackbox::run_command(argv, where.path);
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_NE(again.err.find("kit: slow prodpow test 0 (1 of 3): correct, graded before, taken from the store\n"
                           "kit: slow prodpow test 1 (2 of 3): correct, graded before, taken from the store\n"),
            std::string::npos)
      << again;
  EXPECT_NE(again.err.find("kit: slow prodpow test 2 (3 of 3): time limit (wall clock)\n"), std::string::npos) << again;
  // The text of the tests taken is the text they had, and the report counts all three.
  EXPECT_NE(again.out.find("test 0: exit 0 (CPU "), std::string::npos) << again;
  EXPECT_NE(again.out.find("Programul slow a obtinut 10 PUNCTE"), std::string::npos) << again;
  EXPECT_EQ(query(where.path + "/kit-results.db", "SELECT count(*) FROM history"), (Rows{{"0"}}));
}

}  // namespace

namespace {

// A store an earlier kit made (its sittings kept whole, in another form) is refused before
// anything runs, and left as it was.
TEST(Resume, AStoreOfAnEarlierFormIsRefusedAndLeftAsItWas) {
  blackbox::TempDir where;
  const std::string store = where.path + "/kit-results.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE sittings(key PRIMARY KEY, total)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = blackbox::read_file(store);
  fixture::ProdpowTests tests(1);
  Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--",
                                 fixture::behave, "answer"},
                                where.path);
  EXPECT_EQ(r.code, 2) << r;
  EXPECT_NE(r.err.find("kit grade: cannot write the store kit-results.db: made by an earlier kit in another form: "
                       "move it aside and grade the round anew (nothing was run)\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(r.err.find("test 0"), std::string::npos) << r;
  EXPECT_TRUE(blackbox::read_file(store) == before) << "the store was changed";
}

}  // namespace

namespace {

const char* const c_right = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"prodpow.out\", \"w\"); "
                            "fputs(\"1\\n2 1\\n\", f); return fclose(f) != 0; }\n";

// A test dropped from a problem: every other test of every contestant was graded before, so
// the round run again compiles and runs nothing, and reports what it had.
TEST(Resume, ATestDroppedCompilesAndRunsNothing) {
  fixture::Round round(3);
  round.source("ana", "prodpow.c", c_right);
  blackbox::TempDir dir;
  const std::vector<std::string> store = {"--store", dir.path + "/r.db"};
  ASSERT_EQ(round.run(store).code, 0);
  ASSERT_EQ(blackbox::run_command({"rm", "-r", round.problems.path + "/prodpow/tests/2"}).code, 0);
  Ran again = round.run(store);
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(again.err.find("compiling"), std::string::npos) << again;
  EXPECT_NE(again.err.find("kit: ana: prodpow: every test graded before, nothing compiled\n"
                           "kit: ana prodpow test 0 (1 of 2): correct, graded before, taken from the store\n"
                           "kit: ana prodpow test 1 (2 of 2): correct, graded before, taken from the store\n"),
            std::string::npos)
      << again;
  EXPECT_NE(again.out.find("Programul ana a obtinut 10 PUNCTE"), std::string::npos) << again;
  // The JSON has the compilation as it was.
  const fixture::json record = round.out.read();
  const fixture::json* p = fixture::problem_of(record, "ana", "prodpow");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((*p)["compile"]["language"], "c") << p->dump();
  EXPECT_EQ((*p)["compile"]["ok"], true) << p->dump();
}

}  // namespace

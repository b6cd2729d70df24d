// The results store end to end: what kit contest and kit grade keep in it, kit results
// rendering from it, a round run again after it was killed or interrupted, and the outputs
// checked before anything runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "store_query.h"

namespace {

using blackbox::Ran;
using fixture::json;
using fixture::kit;
using fixture::Round;

using store_query::Rows;
using store_query::query;

std::string sha256sum(const std::string& path) {
  Ran r = blackbox::run_command({"sha256sum", path});
  return r.out.substr(0, 64);
}

// The scoreboard at the end of kit contest's standard output.
std::string board_of(const std::string& out) {
  std::size_t at = out.rfind("== scoreboard\n");
  return at == std::string::npos ? "(no scoreboard)\n" + out : out.substr(at);
}

const char* const c_answer = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"prodpow.out\", \"w\"); "
                             "fputs(\"1\\n2 1\\n\", f); return fclose(f) != 0; }\n";
const char* const py_wrong = "with open('prodpow.out', 'w') as f:\n    f.write('1\\n3 1\\n')\n";

// A round of two contestants on prodpow (three tests), ana right in C, bob wrong in Python,
// neither with a meetgrid source; its store beside the JSON.
struct SmallRound : Round {
  SmallRound() : Round(3) {
    source("ana", "prodpow.c", c_answer);
    source("bob", "prodpow.py", py_wrong);
  }
  std::string store() const { return out.dir.path + "/r.db"; }
  Ran run(std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), {"--store", store()});
    return Round::run(extra);
  }
};

TEST(Store, HoldsEveryRunWithTheHashesOfWhatItDependsOn) {
  SmallRound round;
  Ran r = round.run({"-j", "2"});
  ASSERT_EQ(r.code, 0) << r;
  const std::string tests = round.problems.path + "/prodpow/tests/";
  for (const char* who : {"ana", "bob"}) {
    const std::string src = round.contestants.path + "/" + who + (who[0] == 'a' ? "/prodpow.c" : "/prodpow.py");
    Rows s = query(round.store(), std::string("SELECT source_sha256, program_sha256, total FROM sittings WHERE "
                                              "contestant = '") + who + "' AND problem = 'prodpow'");
    ASSERT_EQ(s.size(), 1u) << who;
    EXPECT_EQ(s[0][0], sha256sum(src)) << who;
    EXPECT_EQ(s[0][1].size(), 64u) << who << ": the compiled program's hash";
    EXPECT_EQ(s[0][2], who[0] == 'a' ? "15" : "0") << who;
    Rows runs = query(round.store(), std::string("SELECT test, input_sha256, answer_sha256, verdict, points FROM runs "
                                                 "JOIN sittings USING (key) WHERE contestant = '") + who +
                                         "' AND problem = 'prodpow' ORDER BY test");
    ASSERT_EQ(runs.size(), 3u) << who;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(runs[k][0], std::to_string(k));
      EXPECT_EQ(runs[k][2], sha256sum(tests + std::to_string(k) + "/PRODPOW.OK")) << who << " test " << k;
      EXPECT_EQ(runs[k][1].size(), 64u);
    }
    // Tests 0 and 2 have the same input, test 1 another.
    EXPECT_EQ(runs[0][1], runs[2][1]);
    EXPECT_NE(runs[0][1], runs[1][1]);
  }
  // No meetgrid source: kept as such, with no runs.
  Rows none = query(round.store(), "SELECT submitted, source_sha256 FROM sittings WHERE problem = 'meetgrid'");
  EXPECT_EQ(none, (Rows{{"0", ""}, {"0", ""}}));
  EXPECT_EQ(query(round.store(), "PRAGMA journal_mode"), (Rows{{"wal"}}));
  // The round's end folds the log into the database: the file alone is the whole store.
  EXPECT_NE(access((round.store() + "-wal").c_str(), F_OK), 0) << "the log was left beside the store";
  blackbox::TempDir copy;
  blackbox::write_file(copy.path + "/r.db", blackbox::read_file(round.store()));
  EXPECT_EQ(query(copy.path + "/r.db", "SELECT count(*) FROM runs"), (Rows{{"6"}}));
}

TEST(Store, KitResultsRendersTheRoundsOwnRecordByteForByte) {
  SmallRound round;
  Ran r = round.run({"--csv", round.out.dir.path + "/r.csv", "--html", round.out.dir.path + "/r.html"});
  ASSERT_EQ(r.code, 0) << r;
  blackbox::TempDir again;
  Ran k = blackbox::run_command({kit, "results", round.store(), "--json", again.path + "/r.json", "--csv",
                                 again.path + "/r.csv", "--html", again.path + "/r.html"});
  ASSERT_EQ(k.code, 0) << k;
  for (const char* file : {"/r.json", "/r.csv", "/r.html"})
    EXPECT_EQ(blackbox::read_file(again.path + file), blackbox::read_file(round.out.dir.path + file)) << file;
  EXPECT_EQ(k.out, board_of(r.out) + "4 of 4 contestants' problems graded\n");
  const std::string csv = blackbox::read_file(again.path + "/r.csv");
  EXPECT_EQ(csv.substr(0, csv.find("\r\n\r\n") + 4),
            "rank,contestant,prodpow,meetgrid,total\r\n1,ana,15,0,15\r\n2,bob,0,0,0\r\n\r\n")
      << blackbox::visible(csv);
  EXPECT_NE(csv.find("\r\nbob,prodpow,1,incorrect,0,exited,0,,"), std::string::npos) << blackbox::visible(csv);
}

TEST(Store, ARoundRunAgainGradesOnlyWhatChanged) {
  SmallRound round;
  ASSERT_EQ(round.run().code, 0);
  Ran same = round.run();
  ASSERT_EQ(same.code, 0) << same;
  EXPECT_EQ(same.err.find("compiling"), std::string::npos) << "nothing changed, nothing compiled:\n" << same;

  // bob's source fixed: bob alone is graded again.
  round.source("bob", "prodpow.py", "with open('prodpow.out', 'w') as f:\n    f.write('1\\n2 1\\n')\n");
  Ran fixed = round.run();
  ASSERT_EQ(fixed.code, 0) << fixed;
  EXPECT_EQ(fixed.err.find("kit: ana: prodpow: compiling"), std::string::npos) << fixed;
  EXPECT_NE(fixed.err.find("kit: bob: prodpow: compiling"), std::string::npos) << fixed;
  EXPECT_NE(board_of(fixed.out).find("1  ana              15         0     15\n   1  bob              15         0     15\n"), std::string::npos) << fixed;

  // A reference answer changed: everyone on that problem is graded again.
  blackbox::write_file(round.problems.path + "/prodpow/tests/1/PRODPOW.OK", "1\r\n3 1\r\n");
  Ran answer = round.run();
  EXPECT_NE(answer.err.find("kit: ana: prodpow: compiling"), std::string::npos) << answer;
  EXPECT_NE(answer.err.find("kit: bob: prodpow: compiling"), std::string::npos) << answer;
  // The round's runs once each; the runs graded before stay as they were, beside them.
  Rows runs = query(round.store(), "SELECT count(*), count(DISTINCT e.key || r.test) FROM round_entries e "
                                   "JOIN runs r USING (key)");
  EXPECT_EQ(runs, (Rows{{"6", "6"}}));
  EXPECT_EQ(query(round.store(), "SELECT count(*) FROM sittings WHERE problem = 'prodpow'"), (Rows{{"5"}}));
}

TEST(Store, KitGradeKeepsEachContestantAndTakesItWhenRunAgain) {
  fixture::ProdpowTests tests(2);
  blackbox::TempDir where;
  const std::string prog = where.path + "/ana";
  blackbox::write_file(prog, "#!/bin/sh\nprintf '1\\n2 1\\n' > prodpow.out\n");
  chmod(prog.c_str(), 0755);
  const std::vector<std::string> argv = {kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path,
                                         "--json", where.path + "/r.json", "--", prog};
  // The store in the working folder, where it is when none is named.
  Ran first = blackbox::run_command(argv, where.path);
  ASSERT_EQ(first.code, 0) << first;
  const std::string json1 = blackbox::read_file(where.path + "/r.json");
  Ran again = blackbox::run_command(argv, where.path);
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(again.err.find("test 0"), std::string::npos) << "taken from the store, not run:\n" << again;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(blackbox::read_file(where.path + "/r.json"), json1);
  EXPECT_EQ(query(where.path + "/kit-results.db", "SELECT source_sha256 FROM sittings"), (Rows{{sha256sum(prog)}}));
}

// Every output is checked before anything is compiled; the store is one kit's at a time.
TEST(Store, AnOutputThatCannotBeWrittenStopsTheRoundBeforeItStarts) {
  SmallRound round;
  const std::string here = round.out.dir.path;
  struct Bad {
    std::vector<std::string> option;
    std::string line;
  };
  const Bad bad[] = {
      {{"--json", "/nonexistent/dir/r.json", "--store", here + "/s.db"},
       "kit contest: cannot write /nonexistent/dir/r.json: No such file or directory (nothing was run)\n"},
      {{"--html", "/nonexistent/r.html"}, "kit contest: cannot write /nonexistent/r.html: No such file or directory"},
      {{"--csv", here}, "kit contest: cannot write " + here + ": Is a directory"},
      {{"--store", "/nonexistent/r.db"}, "kit contest: cannot write /nonexistent/r.db: No such file or directory"},
  };
  for (const Bad& b : bad) {
    Ran r = round.run(b.option);
    EXPECT_EQ(r.code, 2) << r;
    EXPECT_NE(r.err.find(b.line), std::string::npos) << r;
    EXPECT_EQ(r.err.find("compiling"), std::string::npos) << r;
    EXPECT_EQ(r.out, "") << r;
  }
  EXPECT_NE(blackbox::run_command({"test", "-e", here + "/r.db"}).code, 0) << "no store was made";
}

TEST(Store, KitResultsWithoutAStoreItCanReadSaysSo) {
  blackbox::TempDir here;
  blackbox::write_file(here.path + "/not.db", "not a database\n");
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Row rows[] = {
      {{"/nonexistent/r.db"}, 1, "kit results: cannot read the store /nonexistent/r.db: unable to open database file\n"},
      {{here.path + "/not.db"}, 1, "kit results: cannot read the store " + here.path + "/not.db: "},
      {{}, 2, "kit results: no store: give its file\n"},
      {{"a.db", "b.db"}, 2, "kit results: one store at a time: a.db and b.db\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {kit, "results"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    Ran r = blackbox::run_command(argv);
    EXPECT_EQ(r.code, row.code) << r;
    EXPECT_EQ(r.err.substr(0, row.err.size()), row.err) << r;
    EXPECT_EQ(r.out, "") << r;
  }
}

TEST(Store, AStoreInUseByAnotherKitIsRefusedWithItsPid) {
  SmallRound round;
  int fd = open((round.store() + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // A kit that is alive (this process stands for it): a gone one's lock is waited for.
  const std::string pid = std::to_string(getpid());
  ASSERT_EQ(write(fd, (pid + "\n").data(), pid.size() + 1), static_cast<ssize_t>(pid.size() + 1));
  Ran r = round.run();
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_NE(r.err.find("kit contest: the store " + round.store() + " is in use by another kit (pid " + pid + ")"),
            std::string::npos)
      << r;
  EXPECT_EQ(r.err.find("compiling"), std::string::npos) << r;
  ::close(fd);
  EXPECT_EQ(round.run().code, 0);
}

// Rounds stopped at random moments and run again: resume_test.cc.

}  // namespace

namespace {

// A scratch folder as a kit leaves it: a file of its work in it and, unless `marked` is
// false, its owner mark; held by this process when `held` is true (the mark's open file is
// returned then, to keep until the end of the test).
int planted_scratch(const std::string& tmp, const std::string& name, bool marked, bool held) {
  const std::string dir = tmp + "/" + name;
  EXPECT_EQ(mkdir(dir.c_str(), 0711), 0) << dir;
  EXPECT_EQ(mkdir((dir + "/0").c_str(), 0711), 0) << dir;
  blackbox::write_file(dir + "/0/result", "work\n");
  if (!marked) return -1;
  const int fd = open((dir + "/.kit-owner").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << dir;
  if (!held) {
    ::close(fd);
    return -1;
  }
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

// A killed kit's scratch folder is removed by the next kit of the same command; a folder of a
// kit still running (its mark held), one without a mark, another command's, and a link are
// left alone; the kit's own folder goes at its end, as before.
TEST(Store, TheScratchFoldersOfAKilledKitAreRemovedByTheNext) {
  blackbox::TempDir tmp, out;
  planted_scratch(tmp.path, "kit-grade-killed", true, false);
  const int live = planted_scratch(tmp.path, "kit-grade-running", true, true);
  planted_scratch(tmp.path, "kit-grade-unmarked", false, false);
  planted_scratch(tmp.path, "kit-contest-killed", true, false);
  planted_scratch(out.path, "elsewhere", true, false);
  ASSERT_EQ(symlink((out.path + "/elsewhere").c_str(), (tmp.path + "/kit-grade-link").c_str()), 0);
  fixture::ProdpowTests tests(1);
  fixture::Graded g = fixture::grade(tests, {fixture::behave, "answer"}, {"--store", out.path + "/r.db"},
                                     {"env", "TMPDIR=" + tmp.path});
  EXPECT_EQ(g.ran.code, 0) << g;
  EXPECT_NE(g.ran.err.find("kit grade: removed 1 scratch folder left by a kit that was killed\n"), std::string::npos)
      << g;
  EXPECT_FALSE(exists(tmp.path + "/kit-grade-killed"));
  for (const char* kept : {"kit-grade-running/0/result", "kit-grade-unmarked/0/result", "kit-contest-killed/0/result"})
    EXPECT_TRUE(exists(tmp.path + "/" + kept)) << kept;
  EXPECT_TRUE(exists(out.path + "/elsewhere/0/result"));
  // The run's own folder is gone with it: only what was planted is left.
  std::set<std::string> left;
  if (DIR* d = opendir(tmp.path.c_str())) {
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] != '.') left.insert(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(left, (std::set<std::string>{"kit-contest-killed", "kit-grade-link", "kit-grade-running",
                                          "kit-grade-unmarked"}));
  ::close(live);
}

// The store's lock file is emptied when it is taken: a link planted in its place is never
// followed, so the file it names is left as it was, and nothing runs.
TEST(Store, ALinkPlantedAsTheLockIsRefused) {
  blackbox::TempDir out;
  const std::string canary = out.path + "/canary";
  blackbox::write_file(canary, "keep me\n");
  ASSERT_EQ(symlink(canary.c_str(), (out.path + "/r.db.lock").c_str()), 0);
  fixture::ProdpowTests tests(1);
  fixture::Graded g = fixture::grade(tests, {fixture::behave, "answer"}, {"--store", out.path + "/r.db"});
  EXPECT_EQ(g.ran.code, 2) << g;
  EXPECT_EQ(g.ran.out, "") << g;
  EXPECT_NE(g.ran.err.find("kit grade: cannot write " + out.path + "/r.db.lock: "), std::string::npos) << g;
  EXPECT_EQ(blackbox::read_file(canary), "keep me\n");
}

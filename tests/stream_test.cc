// kit contest's standard output as the round goes: each contestant's report as soon as it and
// every one before it are graded, in the round's order; an interrupt prints the finished ones
// (those that waited behind one still running among them) and how to go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "store_query.h"

namespace {

const char* const py_right = "with open('prodpow.out', 'w') as f:\n    f.write('1\\n2 1\\n')\n";
const char* const py_slow = "import time\ntime.sleep(30)\n";

// The round's command, its store and outputs in `dir`.
std::vector<std::string> argv_of(const fixture::Round& round, const std::string& dir, const std::string& jobs) {
  return {fixture::kit,      "contest", "--problems", round.problems.path, "--contestants", round.contestants.path,
          "--store", dir + "/r.db", "-j", jobs};
}

// Waits until the file at `path` holds `text`, for up to 20 s; what it holds then.
std::string wait_for(const std::string& path, const std::string& text) {
  std::string now;
  for (int k = 0; k < 2000 && now.find(text) == std::string::npos; ++k) {
    usleep(10000);
    now = blackbox::read_file(path);
  }
  return now;
}

TEST(Stream, EachContestantIsPrintedAsSoonAsItAndAllBeforeItAreGraded) {
  fixture::Round round(2);
  round.source("ana", "prodpow.py", py_right);
  round.source("bob", "prodpow.py", py_slow);
  blackbox::TempDir dir;
  pid_t pid = blackbox::start_command(argv_of(round, dir.path, "1"), dir.path, dir.path + "/out", dir.path + "/err");
  // bob's first run has started: ana's report is out already, bob's not.
  const std::string err = wait_for(dir.path + "/err", "kit: bob: prodpow: compiling");
  usleep(300000);
  const std::string out = blackbox::read_file(dir.path + "/out");
  kill(pid, SIGINT);
  const int code = blackbox::wait_command(pid);
  EXPECT_NE(out.find("== ana: prodpow (prodpow.py)\n"), std::string::npos) << out << err;
  EXPECT_NE(out.find("Programul ana a obtinut 10 PUNCTE\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("== bob"), std::string::npos) << out;
  // Interrupted: what was printed stays, bob's half is not printed, and the line says how to go on.
  EXPECT_EQ(code, 130);
  const std::string all = blackbox::read_file(dir.path + "/out");
  EXPECT_EQ(all.substr(0, out.size()), out);
  EXPECT_EQ(all.find("== bob"), std::string::npos) << all;
  EXPECT_NE(all.find("; run the same command again to grade the rest\n"), std::string::npos) << all;
}

TEST(Stream, AnInterruptPrintsTheFinishedThatWaitedBehindOneStillRunning) {
  fixture::Round round(2);
  round.source("ana", "prodpow.py", py_slow);
  round.source("bob", "prodpow.py", py_right);
  blackbox::TempDir dir;
  pid_t pid = blackbox::start_command(argv_of(round, dir.path, "2"), dir.path, dir.path + "/out", dir.path + "/err");
  // bob is graded while ana's first run sleeps: held back, for ana comes first.
  const std::string done = wait_for(dir.path + "/err", "kit: bob prodpow test 1 (2 of 2): correct");
  usleep(500000);
  EXPECT_EQ(blackbox::read_file(dir.path + "/out").find("== bob"), std::string::npos) << "bob printed before ana";
  kill(pid, SIGINT);
  EXPECT_EQ(blackbox::wait_command(pid), 130);
  const std::string out = blackbox::read_file(dir.path + "/out");
  EXPECT_EQ(out.find("== ana"), std::string::npos) << out;
  const std::size_t bob = out.find("== bob: prodpow (prodpow.py)\n");
  const std::size_t line = out.find("kit contest: interrupted: ");
  EXPECT_NE(bob, std::string::npos) << out << done;
  EXPECT_LT(bob, line) << out;
  // The workers leave the store's log for the kit's last look at it, which folds it into the
  // database: the file alone holds what was kept, and nothing of the round waits beside it.
  EXPECT_NE(access((dir.path + "/r.db-wal").c_str(), F_OK), 0) << "the log was left beside the store";
  blackbox::TempDir copy;
  blackbox::write_file(copy.path + "/r.db", blackbox::read_file(dir.path + "/r.db"));
  EXPECT_EQ(store_query::query(copy.path + "/r.db", "SELECT DISTINCT contestant FROM sittings WHERE finished = 1"),
            (store_query::Rows{{"bob"}}));
}

}  // namespace

// The start-up check (kit doctor, the start of kit grade) against the v1 control groups: it
// shows that the groups can be made and written without moving any process into them, since
// a move into a v1 group may wait for the kernel, and the first run then finds its group made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/sysfile.h"
#include "sandbox/cgroup.h"
#include "sandbox/sandbox.h"

namespace {

namespace sb = kit::sandbox;

long long number(const std::string& path) {
  const std::string t = kit::read_small(path);
  return t.empty() ? -1 : std::atoll(t.c_str());
}

const kit::Protection* find(const std::vector<kit::Protection>& all, kit::Protection::Id id) {
  for (const kit::Protection& p : all)
    if (p.id == id) return &p;
  return nullptr;
}

TEST(StartupCheck, MovesNoProcessIntoTheV1Groups) {
  if (geteuid() != 0) GTEST_SKIP() << "the control groups need root";
  const sb::CgroupSetup& setup = sb::cgroup_setup();
  if (setup.kind != sb::CgroupKind::v1) GTEST_SKIP() << "no cgroup v1 here";
  const std::vector<kit::Protection> held = sb::check(true);
  const kit::Protection* limits = find(held, kit::Protection::limits);
  const kit::Protection* view = find(held, kit::Protection::view);
  ASSERT_TRUE(limits && view);
  EXPECT_TRUE(limits->held) << limits->detail;
  EXPECT_TRUE(view->held) << view->detail;

  // The slot's groups are there, with nothing ever charged to them: no process of the
  // check's own run (a shell) was in them.
  const std::string name = sb::slot_group_name();
  const std::string cpu = setup.cpu + "/" + name + "/cpuacct.usage";
  const std::string memory = setup.memory + "/" + name + "/memory.max_usage_in_bytes";
  EXPECT_EQ(number(cpu), 0) << cpu;
  EXPECT_EQ(number(memory), 0) << memory;
  EXPECT_EQ(kit::read_small(setup.pids + "/" + name + "/cgroup.procs"), "");

  // The first run uses those groups, so the figures above are the ones a run moves.
  char box[] = "/tmp/kit-startup-XXXXXX";
  ASSERT_NE(mkdtemp(box), nullptr);
  sb::Request s;
  s.argv = {"/bin/sh", "-c", "i=0; while [ $i -lt 2000 ]; do i=$((i+1)); done"};
  s.box = box;
  ASSERT_EQ(chown(box, s.uid, s.gid), 0);
  const kit::RunResult r = sb::run(s);
  EXPECT_EQ(r.ended, kit::Ended::exited) << r.detail;
  EXPECT_GT(number(cpu), 0) << "the run was not counted in the slot's group";
  EXPECT_GT(number(memory), 0);
  rmdir(box);
  sb::finish();
}

// A kit killed before it removed its v1 groups leaves them; the next check removes them, and
// leaves the groups of kits still alive.
TEST(StartupCheck, RemovesTheGroupsOfAKitThatWasKilled) {
  if (geteuid() != 0) GTEST_SKIP() << "the control groups need root";
  const sb::CgroupSetup& setup = sb::cgroup_setup();
  if (setup.kind != sb::CgroupKind::v1) GTEST_SKIP() << "no cgroup v1 here";
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string gone = "kit-" + std::to_string(dead) + "-" + std::to_string(dead);
  const std::string alive = "kit-" + std::to_string(getppid()) + "-1";
  for (const std::string* dir : {&setup.memory, &setup.cpu, &setup.pids})
    for (const std::string& name : {gone, alive}) ASSERT_EQ(mkdir((*dir + "/" + name).c_str(), 0755), 0) << *dir;
  sb::check(false);
  sb::finish();
  for (const std::string* dir : {&setup.memory, &setup.cpu, &setup.pids}) {
    struct stat st;
    EXPECT_NE(stat((*dir + "/" + gone).c_str(), &st), 0) << *dir << "/" << gone;
    EXPECT_EQ(rmdir((*dir + "/" + alive).c_str()), 0) << *dir << "/" << alive;
  }
}

// The check's own run goes as the default run user, whom other processes of the host may be
// running as (other kits' checks among them): that must not make the view fail to start.
TEST(StartupCheck, HoldsWhileItsUserRunsOtherProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  const uid_t user = sb::Request().uid;
  std::vector<pid_t> others;
  for (int k = 0; k < 3; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0) pause();
      _exit(1);
    }
    others.push_back(pid);
  }
  usleep(20000);
  const std::vector<kit::Protection> held = sb::check(true);
  for (pid_t pid : others) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  sb::finish();
  const kit::Protection* view = find(held, kit::Protection::view);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->held) << view->detail;
}

}  // namespace

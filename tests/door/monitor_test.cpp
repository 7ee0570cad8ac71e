/*
 * Tests the monitor hooks: writing a points file and handing the process over to a monitor
 * program, both only when the session reports a monitor. Each test runs inside a fresh temporary
 * directory made current, because these files are found by relative name. The fake clock is fixed
 * at 10:00:00.
 */
#include "door/monitor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tav {
namespace {

namespace fs = std::filesystem;

// The read is binary, so the CR LF endings reach the comparison unchanged.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tavrenoth-monitor-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    old = fs::current_path();
    fs::current_path(dir);
    // 10:00:00 is 36000 seconds since midnight, the first line expected in points3.dor.
    clock.set(2026, 3, 5, 10, 0, 0);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
  }
  fs::path dir, old;
  FakeClock clock;
  DoorSession session;
};

TEST_F(Monitor, PointsFileHoldsTheTimeAndThePointsOnlyWithAMonitor) {
  write_points_file(session, clock, 3, 0);
  EXPECT_FALSE(fs::exists(dir / "points3.dor"));
  session.monitor_present = 1;
  write_points_file(session, clock, 3, 0);
  EXPECT_EQ(slurp(dir / "points3.dor"), "36000\r\n0\r\n");
}

TEST_F(Monitor, TheMonitorProgramTakesTheGamesPlaceAfterTheGameHasSaved) {
  {
    std::ofstream script(dir / "monitor1.exe");
    script << "#!/bin/sh\necho \"$1\" > ran.txt\n";
  }
  fs::permissions(dir / "monitor1.exe", fs::perms::owner_all);
  session.monitor_present = 0;
  bool before = false;
  run_monitor_program(session, 4, [&] { before = true; });
  EXPECT_FALSE(before) << "no monitor, no program";

  session.monitor_present = 1;
  // The child forks because a started program replaces the child process. An exit status of 0
  // therefore comes from the script, and the callback's saved.txt shows the save ran before it.
  pid_t pid = fork();
  if (pid == 0) {
    run_monitor_program(session, 4, [] { std::ofstream("saved.txt") << "saved"; });
    _exit(99);  // only reached when the program could not be started
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(dir / "saved.txt"), "saved");
  EXPECT_EQ(slurp(dir / "ran.txt"), "4\n");  // the node, found in any letter case
}

TEST_F(Monitor, AMissingProgramReturnsWithoutSaving) {
  session.monitor_present = 1;
  bool before = false;
  // With no program file present, the call returns without running the save callback.
  run_monitor_program(session, 4, [&] { before = true; });
  EXPECT_FALSE(before);
}

}  // namespace
}  // namespace tav

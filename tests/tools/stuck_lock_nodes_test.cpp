// A lock held long on one character's record (a process that holds it, or a
// node stopped in the middle of its save) ends no other call: eight real
// nodes play on, every key answered within a second, each node tells the
// sysop of the wait once, and a new caller reaches the title.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "door/file_faults.h"
#include "door/shared_file.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 8;
constexpr int kAnswerMs = 1000;

// The Valar at rest in the Lord's Chamber: no monster comes there and no
// other player is met, so every key is a whole turn that scans the file and
// writes the record.
CharacterRecord resting_valar(const std::string& name) {
  CharacterRecord c = make_character(name, 3, kValarType);
  c.password = "PW";
  c.crowns = 1;
  c.energy = c.max_energy = 100;
  return c;
}

// Whether the process is stopped (its state in /proc).
bool stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

class StuckLock : public ::testing::Test {
 protected:
  // Slot k − 1 is played by node k; the last two slots by nobody yet.
  void SetUp() override {
    make_node_game(game, kPlayers + 2);
    std::vector<CharacterRecord> all;
    for (int k = 1; k <= kPlayers; ++k) all.push_back(resting_valar("VALAR" + std::to_string(k)));
    all.push_back(resting_valar("IDLE"));
    all.push_back(resting_valar("STUCK"));
    put_node_characters(game, all);
    for (int k = 1; k <= kPlayers; ++k) {
      players.push_back(std::make_unique<Node>(game, k));
      Node& n = *players.back();
      ASSERT_TRUE(n.expect("Do you want color?")) << n.seen();
      n.type("n");
      n.enter("valar" + std::to_string(k), "pw");
      ASSERT_TRUE(n.reach_prompt()) << n.seen();
    }
  }

  // Every player presses a key at once; each answer (the next prompt, a
  // chance meeting's question answered on the way) must come within a
  // second of the key that asked for it.
  void play_round() {
    for (auto& n : players) n->forget_seen();
    const Clock::time_point sent = Clock::now();
    for (auto& n : players) n->type("r");
    for (std::size_t i = 0; i < players.size(); ++i) {
      Node& n = *players[i];
      Clock::time_point asked = sent;
      int gold = 0, physician = 0;
      for (;;) {
        while (n.count("]=>") == 0 && n.count("want them?") == gold && n.count("offer to be cured?") == physician) {
          ASSERT_LT(Clock::now() - asked, std::chrono::milliseconds(kAnswerMs))
              << "node " << i + 1 << " answered late\n" << n.seen();
          ASSERT_TRUE(n.read_some(10)) << "node " << i + 1 << " ended\n" << n.seen();
        }
        if (n.count("]=>") > 0) break;
        // A meeting asked before the prompt: its answer is one more key.
        n.type(n.count("want them?") > gold ? "n" : "\r");
        gold = n.count("want them?");
        physician = n.count("offer to be cured?");
        asked = Clock::now();
      }
    }
  }

  // Rounds for `ms` of real time, a new caller coming in half way.
  void play_while_held(int ms, int newcomer_node) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    const Clock::time_point halfway = Clock::now() + std::chrono::milliseconds(ms / 2);
    std::unique_ptr<Node> newcomer;
    while (Clock::now() < end) {
      play_round();
      if (HasFatalFailure()) return;
      if (!newcomer && Clock::now() >= halfway) {
        newcomer = std::make_unique<Node>(game, newcomer_node);
        ASSERT_TRUE(newcomer->expect("Do you want color?")) << newcomer->seen();
        newcomer->type("n");
        ASSERT_TRUE(newcomer->expect("Do you have a character to run")) << newcomer->seen();
      }
    }
    ASSERT_TRUE(newcomer) << "the new caller never came";
    newcomer->type("q");
    EXPECT_TRUE(newcomer->wait_for_end());
  }

  // Once the lock is free: one more key each, then every caller quits as he
  // chose to (none was thrown out), and each node told of the wait once.
  void expect_every_call_whole() {
    play_round();
    for (auto& n : players) EXPECT_EQ(n->quit(), 0) << n->seen();
    const std::string log = read_bytes(game + "/data/TAVREERR");
    for (int k = 1; k <= kPlayers; ++k)
      EXPECT_EQ(occurrences(log, "Node " + std::to_string(k) + " waited "), 1) << log;
    EXPECT_EQ(log.find("unrecoverable"), std::string::npos) << log;
    EXPECT_EQ(log.find("(-5)"), std::string::npos) << log;
  }

  TempDir tmp;
  std::string game = tmp / "game";
  std::vector<std::unique_ptr<Node>> players;
};

TEST_F(StuckLock, AProcessHoldingOneRecordForTenSeconds) {
  const int fd = open((game + "/data/CHARACS").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(request_ofd_lock(fd, LockKind::Write, kPlayers * CharacterRecord::kSize, CharacterRecord::kSize), 0);
  play_while_held(10000, kPlayers + 1);
  close(fd);  // the lock goes
  expect_every_call_whole();
}

TEST_F(StuckLock, ANodeStoppedInsideItsSave) {
  if (!file_faults_available()) GTEST_SKIP() << "a build without the fault seam";
  // Its first write of the character file is the save of its entry, made
  // under its record's lock: it stops itself there.
  Node stuck(game, kPlayers + 2, "./tavrenoth", {"TAVRENOTH_FAULT=write:1:stop:CHARACS"});
  ASSERT_TRUE(stuck.expect("Do you want color?")) << stuck.seen();
  stuck.type("n");
  stuck.enter("stuck", "pw");
  for (int polls = 0; polls < 500 && !stopped(stuck.pid()); ++polls) stuck.read_some(20);
  ASSERT_TRUE(stopped(stuck.pid())) << stuck.seen();
  play_while_held(5000, kPlayers + 1);
  kill(stuck.pid(), SIGCONT);
  ASSERT_TRUE(stuck.reach_prompt()) << stuck.seen();
  expect_every_call_whole();
  EXPECT_EQ(stuck.quit(), 0);
}

}  // namespace
}  // namespace tav::test

// A door process killed outright between two writes: the fault seam of the
// test build (TAVRENOTH_FAULT=write:N:kill) ends it by SIGKILL just before its
// Nth write, for every write of a call in turn. After each, the files hold
// whole records, the character is as one of its saves left it (a step, or
// the login record of the quit written and the character not yet), and the
// next node takes him up at once from there.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "door/file_faults.h"
#include "state/login_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;
using test::record_at;

constexpr int kY = 40;
constexpr int kStep = 5;  // a step north at level 3

TEST(KillBetweenWrites, EveryWriteOfACallInTurn) {
  if (!file_faults_available()) GTEST_SKIP() << "a build without the fault seam";
  int killed = 0;
  // Two quiet steps north with this seed.
  const std::string seed = "1";
  for (int nth = 1; nth <= 40; ++nth) {
    SCOPED_TRACE("killed before write " + std::to_string(nth));
    test::TempDir tmp;
    const std::string game = tmp / "game";
    test::make_node_game(game, 3);
    CharacterRecord thorin = test::make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.x = 40;
    thorin.y = kY;
    thorin.energy = thorin.max_energy = 100;
    CharacterRecord balin = thorin;
    balin.name = "BALIN";
    balin.x = -40;
    test::put_node_characters(game, {thorin, balin});
    const std::string characters = game + "/data/CHARACS";
    // BALIN plays on node 3 meanwhile, so THORIN's copy saves every step.
    Node three(game, 3, "./tavrenoth", {"TAVRENOTH_SEED=" + seed, "TAVRENOTH_TIME_SCALE=100"});
    ASSERT_TRUE(three.expect("Do you want color?")) << three.seen();
    three.type("n");
    three.enter("balin", "pw");
    ASSERT_TRUE(three.reach_prompt()) << three.seen();

    int status = 0;
    {
      Node one(game, 1, "./tavrenoth",
               {"TAVRENOTH_FAULT=write:" + std::to_string(nth) + ":kill", "TAVRENOTH_SEED=" + seed,
                "TAVRENOTH_TIME_SCALE=100"});
      // Two steps north and out, as far as the process lives.
      if (one.expect("Do you want color?", 5000)) {
        one.type("n");
        one.enter("thorin", "pw");
        for (int step = 0; step < 2 && one.reach_prompt(3000); ++step) one.type("8");
        if (one.reach_prompt(3000)) one.quit();
      }
      ASSERT_TRUE(one.wait_for_end(5000)) << one.seen();
      one.ended(&status);
    }
    const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const std::string bytes = read_bytes(characters);
    ASSERT_EQ(bytes.size() % CharacterRecord::kSize, 0u);
    ASSERT_EQ(bytes.size(), 2 * CharacterRecord::kSize);
    EXPECT_EQ(read_bytes(game + "/data/PLAYERS").size() % LoginRecord::kSize, 0u);
    const CharacterRecord left = record_at(bytes, 0);
    EXPECT_EQ(left.name, "THORIN");
    EXPECT_EQ(left.password, "PW");
    EXPECT_EQ(left.level, 3);
    EXPECT_TRUE(left.y == kY || left.y == kY + kStep || left.y == kY + 2 * kStep) << left.y;
    if (!was_killed) {
      // Past the call's last write: it went on to its end.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(left.y, kY + 2 * kStep);
      break;
    }
    ++killed;

    // The next node takes him up from there and saves him Off.
    Node two(game, 2, "./tavrenoth", {"TAVRENOTH_SEED=" + seed, "TAVRENOTH_TIME_SCALE=100"});
    ASSERT_TRUE(two.expect("Do you want color?")) << two.seen();
    two.type("n");
    two.enter("thorin", "pw");
    ASSERT_TRUE(two.reach_prompt()) << two.seen();
    EXPECT_EQ(two.count("already in the game"), 0);
    EXPECT_EQ(two.quit(), 0) << two.seen();
    const CharacterRecord after = record_at(read_bytes(characters), 0);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.y, left.y) << "as the killed copy last saved him";
    EXPECT_EQ(three.quit(), 0) << three.seen();
    EXPECT_EQ(record_at(read_bytes(characters), 1).status, 0);
  }
  EXPECT_GT(killed, 4);
}

}  // namespace
}  // namespace tav

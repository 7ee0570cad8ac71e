// Several nodes at once: real door processes on pseudo-terminals sharing one
// game directory, as a BBS runs them.
#include <gtest/gtest.h>

#include <vector>

#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/node.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;
using test::record_at;

// A game directory with three nodes on DOOR.SYS and the characters THORIN
// and BALIN (password PW) on file.
class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<CharacterRecord> both;
    for (const char* name : {"THORIN", "BALIN"}) {
      CharacterRecord c = test::make_character(name, 3);
      c.password = "PW";
      c.x = 40;
      c.y = 40;
      both.push_back(c);
    }
    ASSERT_TRUE(test::make_node_game(game, both));
  }
  std::string characters() const { return read_bytes(game + "/data/CHARACS"); }

  test::TempDir tmp;
  std::string game = tmp / "game";
};

// Who plays a character is known by its copy's lock: while one node plays
// THORIN no other node can take him up; once that copy is killed outright
// (no save, its status left "In Game" on file), the list shows him Off and
// another node takes him up at once, with nothing of his record lost.
TEST_F(Nodes, ACharacterIsPlayedByOneNodeAndFreedWhenItsCopyDies) {
  Node one(game, 1);
  ASSERT_TRUE(one.expect("Do you want color?")) << one.seen();
  one.type("n");
  one.enter("thorin", "pw");
  ASSERT_TRUE(one.reach_prompt()) << one.seen();
  const CharacterRecord entered = record_at(characters(), 0);
  ASSERT_EQ(entered.status, 1);

  Node two(game, 2, 100);  // its refusal's pause runs fast
  ASSERT_TRUE(two.expect("Do you want color?")) << two.seen();
  two.type("n");
  two.enter("thorin", "pw");
  ASSERT_TRUE(two.expect("That character is already in the game.")) << two.seen();
  two.enter("balin", "pw");
  ASSERT_TRUE(two.reach_prompt()) << two.seen();
  EXPECT_NE(two.list_row("THORIN").find("In Game"), std::string::npos) << two.screen()->dump();

  one.kill_outright();
  EXPECT_EQ(record_at(characters(), 0).status, 1) << "the killed copy left its status behind";
  const std::string row = two.list_row("THORIN");
  EXPECT_EQ(row.substr(row.size() - 4), " Off") << two.screen()->dump();

  Node three(game, 3);
  ASSERT_TRUE(three.expect("Do you want color?")) << three.seen();
  three.type("n");
  three.enter("thorin", "pw");
  ASSERT_TRUE(three.reach_prompt()) << three.seen();
  EXPECT_EQ(record_at(characters(), 0), entered) << "taken up whole, in the game again";
}

}  // namespace
}  // namespace tav

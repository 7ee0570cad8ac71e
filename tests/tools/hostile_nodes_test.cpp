// A BBS name meant to steer other callers' screens, on real door processes:
// what another caller sees of it is plain text, and the files it reaches
// hold printable ASCII alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "state/login_record.h"
#include "support/game_fixture.h"
#include "support/hostile_text.h"
#include "support/nodes.h"

namespace tav {
namespace {

using test::kHostileName;
using test::kHostileNameShown;
using test::Node;
using test::stray_bytes;

// Node 1's caller carries the hostile BBS name, and node 2's caller sees it through the player
// list.
TEST(HostileNodes, ANameMeantToSteerScreensReachesAnotherCallerAsPlainText) {
  test::TempDir tmp;
  const std::string game = tmp / "game";
  test::make_node_game(game, 2);
  // show_logins=yes makes the player list print each character's login, the line checked below.
  const std::string logins = "'" + test::binary_dir() + "/tools/tavrenoth-setup' '" + game +
                             "' --set show_logins=yes >/dev/null";
  ASSERT_EQ(std::system(logins.c_str()), 0);
  std::string door = test::read_bytes(game + "/node1/door.sys");
  // Swaps the nine characters of ANN SMITH in node 1's drop file for the hostile name, so it
  // arrives as that caller's BBS name.
  door.replace(door.find("ANN SMITH"), 9, kHostileName);
  test::write_bytes(game + "/node1/door.sys", door);
  CharacterRecord thorin = test::make_character("THORIN", 3, 2, "PW"), balin = test::make_character("BALIN", 3, 2, "PW");
  thorin.x = balin.x = 40;
  thorin.y = 40;
  balin.y = 41;  // apart, or they would fight
  test::put_node_characters(game, {thorin, balin});

  // THORIN must reach his prompt before BALIN enters, so that he stands in the list node 2 asks
  // for.
  Node one(game, 1);
  ASSERT_TRUE(one.expect("Do you want color?")) << one.seen();
  one.type("n");
  one.enter("thorin", "pw");
  ASSERT_TRUE(one.reach_prompt()) << one.seen();
  Node two(game, 2);
  ASSERT_TRUE(two.expect("Do you want color?")) << two.seen();
  two.type("n");
  two.enter("balin", "pw");
  ASSERT_TRUE(two.reach_prompt()) << two.seen();

  two.type("p");
  ASSERT_TRUE(two.expect("Total users")) << two.seen();
  auto s = two.screen();
  // The name was meant to steer screens, so node 2's top row must still begin with BALIN's own
  // line.
  EXPECT_EQ(s->row(0).rfind("BALIN is in", 0), 0u) << "the other caller's screen was not cleared\n" << s->dump();
  int at = -1;
  // Keeps the last row from 8 to 21 that starts with THORIN; his login stands on the row below.
  for (int r = 8; r < 22; ++r)
    if (s->row(r).rfind("THORIN", 0) == 0) at = r;
  ASSERT_NE(at, -1) << s->dump();
  EXPECT_EQ(s->row(at + 1), "  Login: " + kHostileNameShown) << s->dump();
  two.type(" ");
  ASSERT_TRUE(two.expect("]=>"));
  EXPECT_EQ(one.quit(), 0);
  EXPECT_EQ(two.quit(), 0);

  // Both stored copies of the login, in PLAYERS and in THORIN's character record, hold the shown
  // form, not the raw name.
  const auto records = test::read_records(game + "/data/PLAYERS", decode_login);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].login_name, kHostileNameShown);
  EXPECT_EQ(test::record_at(test::read_bytes(game + "/data/CHARACS"), 0).login, kHostileNameShown);
  EXPECT_EQ(stray_bytes(test::read_bytes(game + "/data/TAVREERR")), "");
}

}  // namespace
}  // namespace tav

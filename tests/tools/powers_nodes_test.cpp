// Effects between real game processes on two nodes: what one caller sends
// reaches the other caller's character in play at its next turn start.
#include <gtest/gtest.h>

#include <vector>

#include "character/void_record.h"
#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav::test {
namespace {

// The game's pauses (the Grail's) run this many times faster.
constexpr int kTimeScale = 100;

CharacterRecord character(const char* name, int type, int x, int y) {
  CharacterRecord c = make_character(name, 3, type);
  c.password = "PW";
  c.x = x;
  c.y = y;
  c.energy = c.max_energy = 100;
  return c;
}

class PowersOnNodes : public ::testing::Test {
 protected:
  // THORIN in slot 0, BALIN in slot 1.
  void make(const CharacterRecord& thorin, const CharacterRecord& balin, VoidRecord grail = {1, -1000000, -1000000}) {
    make_node_game(game, 3);
    put_node_characters(game, {thorin, balin});
    const VoidBytes b = encode_void(grail);
    write_bytes(game + "/data/VOID", std::string(b.begin(), b.end()));
  }
  // A node with `name` at its prompt.
  std::unique_ptr<Node> play(int number, const std::string& name) {
    auto node = std::make_unique<Node>(game, number, "./tavrenoth",
                                       std::vector<std::string>{"TAVRENOTH_TIME_SCALE=" + std::to_string(kTimeScale)});
    EXPECT_TRUE(node->expect("Do you want color?")) << node->seen();
    node->type("n");
    node->enter(name, "pw");
    EXPECT_TRUE(node->reach_prompt()) << node->seen();
    return node;
  }
  CharacterRecord on_file(std::size_t index) const { return record_at(read_bytes(game + "/data/CHARACS"), index); }

  TempDir tmp;
  std::string game = tmp / "game";
};

// A key that starts a new turn and nothing else at level 3: the cloak,
// which needs level 7.
constexpr const char* kNewTurn = "c";

TEST_F(PowersOnNodes, ACurseReachesAPlayerInTheGameAtHisNextTurnStart) {
  make(character("THORIN", 14, 0, 0), character("BALIN", 2, 40, 40));
  auto balin = play(1, "balin");
  auto thorin = play(2, "thorin");
  thorin->type("d");
  ASSERT_TRUE(thorin->expect("ransport")) << thorin->seen();
  thorin->type("c");
  ASSERT_TRUE(thorin->expect("Who do you want to cursed")) << thorin->seen();
  thorin->type("balin\r");
  ASSERT_TRUE(thorin->expect("It is done.")) << thorin->seen();
  EXPECT_EQ(on_file(1).tampered, kEffectCurse) << "waiting in the file";

  balin->type(kNewTurn);
  ASSERT_TRUE(balin->expect("You've been cursed!")) << balin->seen();
  ASSERT_TRUE(balin->expect("]=>")) << balin->seen();
  EXPECT_EQ(balin->quit(), 0);
  const CharacterRecord cursed = on_file(1);
  EXPECT_EQ(cursed.tampered, 0);
  EXPECT_EQ(cursed.energy, 10);
  EXPECT_EQ(cursed.max_energy, 95);
  EXPECT_FLOAT_EQ(cursed.poison, 2.0f);
  EXPECT_EQ(thorin->quit(), 0);
}

TEST_F(PowersOnNodes, ABestowalArrivesAndTheKingsGoldFalls) {
  CharacterRecord king = character("THORIN", 14, 0, 0);
  king.gold = 1000;
  CharacterRecord poor = character("BALIN", 2, 40, 40);
  poor.gold = 5;
  make(king, poor);
  auto balin = play(1, "balin");
  auto thorin = play(2, "thorin");
  thorin->type("d");
  ASSERT_TRUE(thorin->expect("ransport")) << thorin->seen();
  thorin->type("b");
  ASSERT_TRUE(thorin->expect("Amount of gold to bestow: ")) << thorin->seen();
  thorin->type("300\r");
  ASSERT_TRUE(thorin->expect("Who do you want to give gold to")) << thorin->seen();
  thorin->type("balin\r");
  ASSERT_TRUE(thorin->expect("It is done.")) << thorin->seen();

  balin->type(kNewTurn);
  ASSERT_TRUE(balin->expect("The king has bestowed 300 gold pieces on you!")) << balin->seen();
  ASSERT_TRUE(balin->expect("]=>")) << balin->seen();
  EXPECT_EQ(balin->quit(), 0);
  EXPECT_EQ(thorin->quit(), 0);
  EXPECT_EQ(on_file(0).gold, 700u);
  EXPECT_EQ(on_file(1).gold, 305u);
}

// A king killed outright the moment he is told of his gold: the realm's gold
// (the pool, every character's, and gold still pending in a bestowal) is
// what it was before. He plays alone, where quiet turns skip their saves.
TEST_F(PowersOnNodes, AKingKilledOnceHeIsToldNeitherLosesNorMakesGold) {
  struct Case {
    const char* what;
    const char* keys;  // after the decree menu's "d"
    const char* told;
  } cases[] = {
      {"the pool collected", "i", "You have collected 12345 in gold."},
      {"a bestowal sent", "b1000\rbalin\r", "It is done."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    game = dir / "game";
    CharacterRecord king = character("THORIN", 14, 0, 0);
    king.gold = 5000;
    CharacterRecord poor = character("BALIN", 2, 40, 40);
    poor.gold = 5;
    make(king, poor);
    write_bytes(game + "/data/GOLD", std::string("\x39\x30\x00\x00", 4));  // 12345
    auto realm_gold = [&] {
      const std::string pool = read_bytes(game + "/data/GOLD");
      std::int64_t sum = static_cast<std::uint8_t>(pool[0]) | static_cast<std::uint8_t>(pool[1]) << 8 |
                         static_cast<std::uint8_t>(pool[2]) << 16 | static_cast<std::uint8_t>(pool[3]) << 24;
      for (std::size_t i = 0; i < 2; ++i) {
        const CharacterRecord r = on_file(i);
        sum += r.gold;
        if (r.tampered == kEffectBestowal) sum += static_cast<std::int64_t>(r.scratch1);
      }
      return sum;
    };
    const std::int64_t before = realm_gold();
    ASSERT_EQ(before, 12345 + 5000 + 5);
    auto thorin = play(1, "thorin");
    // Quiet turns first, as a king resting alone has.
    for (int turn = 0; turn < 3; ++turn) {
      thorin->type("r");
      ASSERT_TRUE(thorin->reach_prompt()) << thorin->seen();
    }
    thorin->type("d");
    ASSERT_TRUE(thorin->expect("ransport")) << thorin->seen();
    thorin->type(c.keys);
    ASSERT_TRUE(thorin->expect(c.told)) << thorin->seen();
    thorin->kill_outright();
    EXPECT_EQ(realm_gold(), before);
  }
}

TEST_F(PowersOnNodes, AValarBumpedWhileInTheGameLearnsOfItAtHisNextTurn) {
  CharacterRecord seeker = character("THORIN", 23, 5000, -6000);  // sinless: he will be worthy
  make(seeker, character("BALIN", 99, 40, 40), {1, 5000, -6000});
  auto balin = play(1, "balin");
  auto thorin = play(2, "thorin");  // finds the Grail at his first turn start
  ASSERT_TRUE(thorin->seen().find("You made it to position of Valar!") != std::string::npos) << thorin->seen();
  EXPECT_EQ(on_file(1).tampered, kEffectBumped);

  balin->type("f");  // the Valar calls no monster, but a new turn starts
  ASSERT_TRUE(balin->expect("You've been bumped off as Valar!")) << balin->seen();
  ASSERT_TRUE(balin->expect("]=>")) << balin->seen();
  EXPECT_EQ(balin->quit(), 0);
  EXPECT_EQ(thorin->quit(), 0);
  const CharacterRecord bumped = on_file(1);
  EXPECT_GE(bumped.type, 21);
  EXPECT_LE(bumped.type, 26);
  EXPECT_EQ(bumped.tampered, 0);
  EXPECT_EQ(on_file(0).type, kValarType) << "one Valar in the world";
}

}  // namespace
}  // namespace tav::test

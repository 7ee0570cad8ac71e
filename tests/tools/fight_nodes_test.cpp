// Players fight from their own nodes: real door processes on pseudo-terminals
// sharing one game directory, on a clock twenty times faster (or five), so
// that the fight's seconds of polling are not waited out.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;
using test::record_at;

const std::string kFast = "./tavrenoth-fast";

// Characters of level 3 (beyond resurrection) on one square, password PW.
class FightNodes : public ::testing::Test {
 protected:
  void put(const std::vector<CharacterRecord>& records) {
    test::make_node_game(game, 3);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string bytes;
    for (CharacterRecord c : records) {
      c.last_used = static_cast<std::int16_t>(local.tm_yday);
      CharacterBytes b = encode_character(c);
      bytes.append(b.begin(), b.end());
    }
    test::write_bytes(game + "/data/CHARACS", bytes);
  }
  static CharacterRecord fighter(const char* name, int quickness) {
    CharacterRecord c = test::make_character(name, 3);
    c.password = "PW";
    c.x = c.y = 40;
    c.quickness = static_cast<std::uint16_t>(quickness);
    c.strength = 30;
    c.energy = c.max_energy = 60;
    return c;
  }
  // A node that has entered the game with `name`, without colour.
  std::unique_ptr<Node> enter(int number, const std::string& name, const std::vector<std::string>& env = {}) {
    auto n = std::make_unique<Node>(game, number, kFast, env);
    EXPECT_TRUE(n->expect("Do you want color?")) << n->seen();
    n->type("n");
    n->enter(name, "pw");
    return n;
  }
  CharacterRecord on_file(std::size_t index) const { return record_at(read_bytes(game + "/data/CHARACS"), index); }
  // The records of the characters named are out of any fight.
  void expect_out_of_the_fight(std::size_t index) const {
    const CharacterRecord r = on_file(index);
    EXPECT_EQ(r.battle_state, 0) << r.name;
    EXPECT_EQ(r.tampered, 0) << r.name << ": no turn counter left to be taken for an effect";
    EXPECT_EQ(r.scratch1, 0) << r.name;
    EXPECT_EQ(r.scratch2, 0) << r.name;
  }

  test::TempDir tmp;
  std::string game = tmp / "game";
};

// The sum of the numbers each showing of a message gives, read from the row
// where it stands on the screen.
long total(const Node& n, const std::string& marker, int row, const std::string& pattern) {
  long sum = 0;
  const std::regex re(pattern);
  for (int i = 1, count = n.count(marker); i <= count; ++i) {
    std::smatch m;
    const std::string text = n.screen_after(marker, i)->row(row);
    if (std::regex_search(text, m, re)) sum += std::stol(m[1]);
  }
  return sum;
}

// Plays both callers: "1" (fight) whenever a node shows its fight menu,
// "Y" whenever it asks whether to wait longer, until `done` holds or 60 s
// have passed.
template <class Done>
bool fight_it_out(Node& a, Node& b, Done done) {
  int menus[2] = {0, 0}, questions[2] = {0, 0};
  Node* nodes[2] = {&a, &b};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (int i = 0; i < 2; ++i) {
      nodes[i]->read_some(20);
      const int m = nodes[i]->count("1 Fight  2 Run Away!");
      const int prompt = nodes[i]->count("]=>");
      // The menu is answered once its prompt stands after it.
      if (m > menus[i] && prompt > 0 && nodes[i]->seen().rfind("]=>") > nodes[i]->seen().rfind("1 Fight")) {
        menus[i] = m;
        nodes[i]->type("1");
      }
      const int q = nodes[i]->count("Do you want to wait?");
      if (q > questions[i]) {
        questions[i] = q;
        nodes[i]->type("y");
      }
    }
  }
  return true;
}

TEST_F(FightNodes, TwoPlayersMeetOnOneSquareAndFightToTheEnd) {
  put({fighter("THORIN", 20), fighter("BALIN", 10)});
  auto one = enter(1, "thorin");
  ASSERT_TRUE(one->reach_prompt()) << one->seen();
  auto two = enter(2, "balin");
  ASSERT_TRUE(two->expect("You have come across another player.  Waiting for a response...")) << two->seen();
  one->type(" ");  // THORIN's next key: his scan meets BALIN

  ASSERT_TRUE(fight_it_out(*one, *two, [&] {
    return (one->count("You killed BALIN!") > 0 && two->count("Returning you to") > 0) ||
           (two->count("You killed THORIN!") > 0 && one->count("Returning you to") > 0);
  })) << one->screen()->dump() << two->screen()->dump();

  Node& winner = one->count("You killed") ? *one : *two;
  Node& loser = one->count("You killed") ? *two : *one;
  const std::string w = one->count("You killed") ? "THORIN" : "BALIN";
  const std::string l = one->count("You killed") ? "BALIN" : "THORIN";
  // Both screens show the same blows, each way.
  EXPECT_EQ(total(winner, "You hit ", 9, "You hit " + l + " (\\d+) times!"),
            total(loser, " hit you ", 11, w + " hit you (\\d+) times!"));
  EXPECT_EQ(total(loser, "You hit ", 9, "You hit " + w + " (\\d+) times!"),
            total(winner, " hit you ", 11, l + " hit you (\\d+) times!"));

  // The loser died for good (level 3): the slot is free and its program ends.
  int status = -1;
  EXPECT_TRUE(loser.wait_for_end());
  loser.ended(&status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::size_t winner_slot = w == "THORIN" ? 0 : 1, loser_slot = 1 - winner_slot;
  EXPECT_EQ(on_file(loser_slot).name, "<null>");
  // The winner is back at the main prompt.
  ASSERT_TRUE(winner.expect("You killed " + l + "!")) << winner.seen();
  ASSERT_TRUE(winner.expect("Players  Announce")) << winner.screen()->dump();
  ASSERT_TRUE(winner.expect("]=>")) << winner.seen();
  expect_out_of_the_fight(winner_slot);
  EXPECT_EQ(on_file(winner_slot).status, kStatusInGame);
  EXPECT_EQ(on_file(winner_slot).experience, 6000) << "the loser's 3000 won";
}

TEST_F(FightNodes, AHangUpMidFightLeavesTheOtherSideACleanEndAndNoPendingEffect) {
  put({fighter("THORIN", 20), fighter("BALIN", 10)});
  auto one = enter(1, "thorin");
  ASSERT_TRUE(one->reach_prompt()) << one->seen();
  auto two = enter(2, "balin");
  ASSERT_TRUE(two->expect("Waiting for a response...")) << two->seen();
  one->type(" ");
  ASSERT_TRUE(one->expect("1 Fight")) << one->seen();  // THORIN moves first
  ASSERT_TRUE(two->expect("Waiting...")) << two->seen();
  two->hang_up();
  // THORIN fights on until he hands the turn over, or his kill finds nobody.
  ASSERT_TRUE(fight_it_out(*one, *two, [&] { return one->count("BALIN is not around anymore") > 0; }))
      << one->screen()->dump();
  EXPECT_EQ(one->count("You killed"), 0);
  ASSERT_TRUE(one->expect("]=>")) << one->seen();
  expect_out_of_the_fight(0);
  expect_out_of_the_fight(1);
  EXPECT_EQ(on_file(1).status, kStatusOff);
  EXPECT_EQ(on_file(0).status, kStatusInGame);
}

// Three on one square: BALIN and DWALIN both call on THORIN, who takes up
// the first of them he finds; the other is told he is busy.
TEST_F(FightNodes, ThreeOnOneSquareExactlyOnePairFights) {
  put({fighter("THORIN", 20), fighter("BALIN", 10), fighter("DWALIN", 5)});
  // A slower clock: three nodes must meet within one engagement's wait.
  const std::vector<std::string> slower = {"TAVRENOTH_TIME_SCALE=5"};
  auto one = enter(1, "thorin", slower);
  ASSERT_TRUE(one->reach_prompt()) << one->seen();
  auto two = enter(2, "balin", slower);
  ASSERT_TRUE(two->expect("Waiting for a response...")) << two->seen();
  auto three = enter(3, "dwalin", slower);
  ASSERT_TRUE(three->expect("Waiting for a response...")) << three->seen();
  one->type(" ");

  ASSERT_TRUE(three->expect("They are in battle with something else at this time.  Try later.", 20000))
      << three->screen()->dump();
  ASSERT_TRUE(one->expect("You have encountered BALIN")) << one->screen()->dump();
  ASSERT_TRUE(two->expect("You have encountered THORIN")) << two->screen()->dump();
  EXPECT_EQ(three->count("Preparing for battle!"), 0);
  ASSERT_TRUE(three->expect("]=>")) << three->seen();
  expect_out_of_the_fight(2);
  // DWALIN left the square; the pair fights on.
  EXPECT_FALSE(on_file(2).x == 40 && on_file(2).y == 40);
  EXPECT_EQ(on_file(0).status, kStatusInBattle);
  EXPECT_EQ(on_file(1).status, kStatusInBattle);
}

}  // namespace
}  // namespace tav

// The powers and effects as the main loop reaches them: the turn start
// delivers what waits, the prompt offers the throne, "D" and "I" open the
// menus.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// WALKER (password PW) and OTHER on file; JOHN plays WALKER with colour on.
struct InPlay {
  InPlay(CharacterRecord me, CharacterRecord other = make_character("OTHER", 5, 3)) {
    me.name = "WALKER";
    me.password = "PW";
    me.energy = me.max_energy = 100;
    h.put_characters({me, other});
    h.term.keys("john\r").keys("y").keys("y").keys("walker\r").keys("pw\r");
  }
  InPlay& play(std::string_view keys) {
    h.term.keys(keys);
    return *this;
  }
  void run() { EXPECT_EQ(h.run(), 0); }
  GameHarness h;
};

TEST(PowersInPlay, AnEffectWaitingOnFileIsDeliveredAtTheFirstTurnStart) {
  CharacterRecord me = make_character("WALKER", 3, 2);
  me.x = me.y = 50;
  me.tampered = 9;
  InPlay p(me);
  CharacterRecord hurt = p.h.characters()[0];
  hurt.energy = 1;
  p.h.put_characters({hurt, make_character("OTHER", 5, 3)});
  p.run();
  auto healed = p.h.local_screen_after("You've been healed!");
  ASSERT_NE(healed, nullptr);
  EXPECT_EQ(healed->row(4), "You've been healed!");
  const CharacterRecord saved = p.h.characters()[0];
  EXPECT_EQ(saved.tampered, 0);
  EXPECT_EQ(saved.energy, 100);
}

TEST(PowersInPlay, ACrownedAdventurerInTheChamberIsCrownedAndDecrees) {
  CharacterRecord me = make_character("WALKER", 3, 2);
  me.crowns = 1;
  InPlay p(me);
  p.play("d").play("c").play("other\r").play("q").play("y");
  p.run();
  auto crowned = p.h.local_screen_after("You have become king!");
  ASSERT_NE(crowned, nullptr);
  const std::vector<CharacterRecord> saved = p.h.characters();
  EXPECT_EQ(saved[0].type, 12);
  EXPECT_EQ(saved[0].crowns, 0);
  EXPECT_EQ(saved[1].tampered, 5) << "cursed";
  auto decreed = p.h.local_screen_after("It is done.");
  ASSERT_NE(decreed, nullptr);
  EXPECT_EQ(decreed->row(6), "Transport  Curse  Energy Void  Bestow  IRS");
}

TEST(PowersInPlay, TheCouncilIntervenesWithI) {
  CharacterRecord me = make_character("WALKER", 3, 23);
  me.x = me.y = 50;
  InPlay p(me);
  p.play("i").play("h").play("other\r").play("q").play("y");
  p.run();
  EXPECT_EQ(p.h.characters()[1].tampered, 9);
}

}  // namespace
}  // namespace tav::test

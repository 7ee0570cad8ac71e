// Effects on the receiving side: each code as the target's copy delivers it,
// and the turn start's voids, the Grail and a waiting effect.
#include "powers/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "character/character_file.h"
#include "character/death.h"
#include "powers/powers.h"
#include "powers/ranks.h"
#include "powers_fixture.h"
#include "support/draws.h"

namespace tav::test {
namespace {

// Builds the character the effect tests act on: in play at (300, 20) by default, with energy and
// max_energy both 100, so each case below can read its energy change against that full 100.
CharacterRecord walker(int x = 300, int y = 20) {
  CharacterRecord c = make_character("WALKER", 20, 2);
  c.x = x;
  c.y = y;
  c.energy = c.max_energy = 100;
  c.status = kStatusInGame;
  return c;
}

// Each row holds the record before and after one energy void. The numbers fit energy halved, mana
// cut to a third and gold to four fifths, each truncated toward zero: 7 becomes 3, -7 becomes -3,
// 10 becomes 3 and 100 becomes 80. The top row checks that four fifths of the largest uint32 gold
// comes out as 3435973836 and does not wrap.
TEST(EnergyVoid, DrainsManaEnergyAndGoldAndThrowsTheCharacterAside) {
  struct Case {
    std::int32_t energy;
    std::uint32_t mana, gold;
    std::int32_t energy_after;
    std::uint32_t mana_after, gold_after;
  } cases[] = {
      {7, 10, 100, 3, 3, 80},
      {-7, 2, 1, -3, 0, 0},
      {0, 4294967295u, 4294967295u, 0, 1431655765u, 3435973836u},
  };
  for (const Case& c : cases) {
    CharacterRecord me = walker();
    me.energy = c.energy;
    me.mana = c.mana;
    me.gold = c.gold;
    Scene s(me);
    // The void moves the character by the game's next two draws, so the expected offsets come from
    // a copy of the generator taken before the effect is delivered.
    Rng next = s.rng_now();
    const int dx = next.draw_mod(25) - 12, dy = next.draw_mod(25) - 12;
    deliver_effect(s.g, s.me(), kEffectVoid);
    EXPECT_EQ(s.me().energy, c.energy_after) << c.energy;
    EXPECT_EQ(s.me().mana, c.mana_after) << c.mana;
    EXPECT_EQ(s.me().gold, c.gold_after) << c.gold;
    EXPECT_EQ(s.me().x, 300 + dx);
    EXPECT_EQ(s.me().y, 20 + dy);
    EXPECT_TRUE(s.g.play.record_changed);
    EXPECT_EQ(s.screen()->row(4), "You've hit an energy void!");
  }
}

// Slot 0 of the VOID file holds the Grail, so only slots 1 to 6 are voids. Slot 5 lies under the
// walker; hitting it cuts mana from 90 to 30 and clears its active flag.
TEST(EnergyVoid, IsHitOnceAndItsSlotIsTheNextDecreesToFill) {
  CharacterRecord me = walker(50, 60);
  me.mana = 90;
  Scene s(me);
  std::vector<VoidRecord> voids(7, VoidRecord{1, 9, 9});
  voids[0] = kFarGrail;
  voids[5] = {1, 50, 60};
  s.put_voids(voids);
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.me().mana, 30u);
  EXPECT_EQ(s.voids()[5].active, 0);
  // The test puts the walker back on the same point: a void that is already used up must not drain
  // mana a second time.
  s.me().x = 50;
  s.me().y = 60;
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.me().mana, 30u) << "a used-up void is not hit again";
  // Slot 5 is now the only inactive slot, so placing a void reuses it rather than growing the
  // file.
  EXPECT_EQ(place_void(s.g, -1, -2), 5);
  EXPECT_EQ(s.voids()[5], (VoidRecord{1, -1, -2}));
}

// The seed fixes both draws. The first move keeps x within circle 1, from 120 to 169. The second
// takes y to -100, which is -50 times 2, the circle of the point reached first.
TEST(Transport, InTheFirstCircleThenTheCircleOfThePointReached) {
  Scene s(walker(120, 0));
  s.h.rng.seed(seed_for({{100, 99, 99}, {100, 0, 0}}));
  deliver_effect(s.g, s.me(), kEffectTransport);
  EXPECT_EQ(s.me().x, 120 + 49) << "circle 1 at (120, 0)";
  EXPECT_EQ(s.me().y, -50 * 2) << "circle 2 at (169, 0)";
  EXPECT_EQ(s.screen()->row(4), "The king transported you!");
}

// A charm stops a transport before anything is drawn; the generator state is unchanged and only
// one of the two charms is spent.
TEST(CurseAndCharm, ACharmOrABlessingSavesAndIsUsedUp) {
  CharacterRecord charmed = walker();
  charmed.charms = 2;
  Scene transported(charmed);
  const std::uint32_t before = transported.h.rng.state();
  deliver_effect(transported.g, transported.me(), kEffectTransport);
  EXPECT_EQ(transported.me().charms, 1);
  EXPECT_EQ(transported.me().x, 300);
  EXPECT_EQ(transported.h.rng.state(), before) << "nothing drawn";
  EXPECT_EQ(transported.screen()->row(4), "The king transported you!  But your charm save you...");

  // A blessing stops a curse and is spent. Energy stays at 100 and the cloak stays on.
  CharacterRecord blessed = walker();
  blessed.blessed = true;
  blessed.status = kStatusCloaked;
  Scene saved(blessed);
  deliver_effect(saved.g, saved.me(), kEffectCurse);
  EXPECT_FALSE(saved.me().blessed);
  EXPECT_EQ(saved.me().energy, 100);
  EXPECT_EQ(saved.me().status, kStatusCloaked);
  EXPECT_EQ(saved.screen()->row(4), "You've been cursed!  But your blessing saved you...");

  // With nothing to save him, a cursed character's poison rises by 2, from 0.5 to 2.5. Energy
  // drops to 10, max_energy to 95, and the cloak is lost.
  CharacterRecord cloaked = walker();
  cloaked.status = kStatusCloaked;
  cloaked.poison = 0.5f;
  Scene cursed(cloaked);
  deliver_effect(cursed.g, cursed.me(), kEffectCurse);
  EXPECT_FLOAT_EQ(cursed.me().poison, 2.5f);
  EXPECT_EQ(cursed.me().energy, 10);
  EXPECT_EQ(cursed.me().max_energy, 95);
  EXPECT_EQ(cursed.me().status, kStatusInGame) << "the cloak falls";
}

// In both cases energy ends at max_energy plus shield: 100 + 20 = 120 after healing, and 105 + 20
// = 125 after blessing. Healing takes poison below zero even from none.
TEST(HealingAndBlessing, RestoreEnergyAndHealingGoesBelowNoPoison) {
  CharacterRecord hurt = walker();
  hurt.energy = 3;
  hurt.shield = 20;
  Scene healed(hurt);
  deliver_effect(healed.g, healed.me(), kEffectHealing);
  EXPECT_FLOAT_EQ(healed.me().poison, -0.25f);
  EXPECT_EQ(healed.me().energy, 120);
  EXPECT_EQ(healed.screen()->row(4), "You've been healed!");

  CharacterRecord poisoned = hurt;
  poisoned.poison = 0.8f;
  // Mana starts 100 below the uint32 top, so the blessing's mana gain has to stop at the top and
  // not wrap.
  poisoned.mana = std::numeric_limits<std::uint32_t>::max() - 100;
  Scene blessed(poisoned);
  deliver_effect(blessed.g, blessed.me(), kEffectBlessing);
  EXPECT_EQ(blessed.me().max_energy, 105);
  EXPECT_EQ(blessed.me().energy, 125);
  EXPECT_EQ(blessed.me().mana, std::numeric_limits<std::uint32_t>::max()) << "stops at the top";
  EXPECT_EQ(blessed.me().strength, 1);
  EXPECT_EQ(blessed.me().brains, 1u);
  EXPECT_EQ(blessed.me().magic_level, 1u);
  EXPECT_FLOAT_EQ(blessed.me().poison, 0.5f);
}

// A bestowal of 0 leaves the gold as it is but still shows the message. A gift of 1e12 stops the
// gold at the uint32 top.
TEST(BestowalAndRelocation, ArgumentsAreTruncatedAndSaturate) {
  Scene zero(walker());
  zero.me().gold = 40;
  deliver_effect(zero.g, zero.me(), kEffectBestowal, 0);
  EXPECT_EQ(zero.me().gold, 40u);
  EXPECT_EQ(zero.screen()->row(4), "The king has bestowed 0 gold pieces on you!");
  deliver_effect(zero.g, zero.me(), kEffectBestowal, 1e12);
  EXPECT_EQ(zero.me().gold, std::numeric_limits<std::uint32_t>::max());

  Scene moved(walker());
  // Relocation coordinates are truncated toward zero: 1234.9 becomes 1234 and -55.5 becomes -55. A
  // too-large x saturates at the int32 top, and a NaN y becomes 0.
  deliver_effect(moved.g, moved.me(), kEffectRelocation, 1234.9, -55.5);
  EXPECT_EQ(moved.me().x, 1234);
  EXPECT_EQ(moved.me().y, -55);
  EXPECT_EQ(moved.screen()->row(4), "You've been relocated...");
  deliver_effect(moved.g, moved.me(), kEffectRelocation, 1e12, std::nan(""));
  EXPECT_EQ(moved.me().x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(moved.me().y, 0);
}

TEST(ThrownMonster, TheNumberIsHeldToTheFileAndTheBattleFollows) {
  // The fixture writes monsters 0 to 99. The thrown number is truncated and held within that
  // table: 150 gives 99, -3 gives 0 and 42.7 gives 42.
  for (auto [thrown, fought] : {std::pair{150.0, "Monster 99"}, {-3.0, "Monster 0"}, {42.7, "Monster 42"}}) {
    Scene s(walker());
    s.h.term.keys(" ");  // past the More prompt; then the caller hangs up
    // After the one space key no input is left, so the battle that follows ends the session with
    // EndSession. The test only checks the text printed before that.
    EXPECT_THROW(deliver_effect(s.g, s.me(), kEffectMonster, thrown), EndSession);
    EXPECT_NE(s.h.term.local_out.find("The Valar zapped you with a monster!"), std::string::npos);
    EXPECT_NE(s.h.term.local_out.find(std::string("You are being attacked by ") + fought + ","), std::string::npos)
        << thrown;
  }
}

// Vaporizing exits the program with code 0 and writes "<null>" as the name in the file's slot 0.
// No Valkyrie rescue is printed, even at level 50.
TEST(Vaporization, BarsResurrection) {
  CharacterRecord hero = walker();
  hero.level = 50;  // a Valkyrie would come for anyone else
  Scene s(hero);
  s.h.term.keys(" ");
  int code = -1;
  try {
    deliver_effect(s.g, s.me(), kEffectVaporize);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s.on_file(0).name, "<null>");
  auto shown = s.h.local_screen_after("You've been vaporized!");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->row(4), "Woops! You've been vaporized!");
  EXPECT_EQ(s.h.term.local_out.find("Valkyrie"), std::string::npos);
}

// A bumped Valar gets type 21 plus the game's next draw modulo 6. The ring duration is left as it
// was.
TEST(Bump, TheValarReturnsToTheCouncilOfARandomClass) {
  CharacterRecord valar = walker();
  valar.type = kValarType;
  valar.ring_duration = 3;
  Scene s(valar);
  Rng next = s.rng_now();
  deliver_effect(s.g, s.me(), kEffectBumped);
  EXPECT_EQ(s.me().type, 21 + next.draw_mod(6));
  EXPECT_EQ(s.me().ring_duration, 3) << "left as it was";
  EXPECT_EQ(s.screen()->row(4), "You've been bumped off as Valar!");
}

// Code 12 matches no effect. The record must equal the one before except that tampered is cleared.
// The record-changed and message-shown flags are still set.
TEST(UnknownCode, DoesOnlyTheCommonSteps) {
  Scene s(walker());
  s.me().tampered = 12;
  const CharacterRecord before = s.me();
  deliver_effect(s.g, s.me(), 12);
  CharacterRecord expected = before;
  expected.tampered = 0;
  EXPECT_EQ(s.me(), expected);
  EXPECT_TRUE(s.g.play.record_changed);
  EXPECT_TRUE(s.g.screen.message_shown);
}

// ---------------------------------------------------------------- the turn start

TEST(TurnStart, TheGrailBeforeAVoidAtTheSamePoint) {
  // The Grail (slot 0) and a void (slot 1) share the walker's point. The Grail is handled and
  // moved, and the void stays active, so only one of the two acts on this turn.
  Scene s(walker(3000, -4000));
  s.put_voids({{1, 3000, -4000}, {1, 3000, -4000}});
  receive_effects(s.g, s.me());
  EXPECT_NE(s.h.term.local_out.find("You have found The Holy Grail!"), std::string::npos);
  EXPECT_EQ(s.voids()[1].active, 1) << "the void stays";
  EXPECT_FALSE(s.voids()[0] == (VoidRecord{1, 3000, -4000})) << "the Grail moved";
}

// A void and a waiting bestowal of 500 arrive on the same turn. Only the void acts: gold goes from
// 100 to 80, and exactly the void's two draws are made. The bestowal stays pending in tampered and
// scratch1.
TEST(TurnStart, AWaitingEffectOutlivesAVoidAndComesAtTheNextTurnStart) {
  CharacterRecord me = walker(50, 60);
  me.tampered = kEffectBestowal;
  me.scratch1 = 500;
  me.gold = 100;
  Scene s(me);
  s.put_voids({kFarGrail, {1, 50, 60}});
  Rng after_void = s.rng_now();
  after_void.draw();
  after_void.draw();
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.me().gold, 80u) << "only the void this turn";
  EXPECT_EQ(s.h.rng.state(), after_void.state()) << "the void's two draws and no more";
  EXPECT_EQ(s.me().tampered, kEffectBestowal);
  EXPECT_EQ(s.me().scratch1, 500);

  // On the next turn the void is used up, so the waiting gift lands: 80 + 500 = 580, and tampered
  // is cleared.
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.me().gold, 580u) << "the gift is never lost";
  EXPECT_EQ(s.me().tampered, 0);
}

// The walker stands on kFarGrail's point but is cloaked, so the Grail is neither found nor moved.
// The pending healing is delivered only after the More prompt, which the space key passes.
TEST(TurnStart, ACloakedCharacterPassesOverTheGrailAndGetsItsEffectAfterAPause) {
  CharacterRecord me = walker(-1000000, -1000000);
  me.status = kStatusCloaked;
  me.tampered = kEffectHealing;
  me.energy = 1;
  Scene s(me);
  s.h.term.keys(" ");
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.h.term.local_out.find("Holy Grail"), std::string::npos);
  EXPECT_LT(s.h.term.local_out.find("-- More --"), s.h.term.local_out.find("You've been healed!"));
  EXPECT_EQ(s.me().energy, 100);
  EXPECT_EQ(s.voids()[0], kFarGrail) << "not found, not moved";
}

// The record is stored first so that send_effect, acting as another copy would, finds it on file.
// The healing is then taken over at the next turn start.
TEST(TurnStart, AnEffectSentWhileInPlayIsTakenOverAndDelivered) {
  Scene s(walker());
  s.g.play.record.energy = 1;
  store_character(s.g, s.me(), 0);
  ASSERT_EQ(send_effect(s.g, 0, "WALKER", kEffectHealing), Sending::Sent) << "as another copy would";
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.me().energy, 100);
  EXPECT_EQ(s.screen()->row(4), "You've been healed!");
  // After delivery and a new store, the file shows tampered 0. A third turn start must not print
  // the healing message a second time.
  store_character(s.g, s.me(), 0);
  EXPECT_EQ(s.on_file(0).tampered, 0);
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.h.term.local_out.find("You've been healed!"), s.h.term.local_out.rfind("You've been healed!"))
      << "delivered once";
}

}  // namespace
}  // namespace tav::test

// The monsters' special actions, the attribute scramble and the monster's
// transport. Each case forces its draws by a seed whose draws fall where the
// case needs them, and replays the same draws on a copy of the generator to
// know the amounts; screens are read through a terminal emulator.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/specials.h"
#include "battle_fixture.h"
#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

using Roll = Draw;
// A Roll is {modulus, lowest, highest}. at_most accepts 0 through percent out of 100 and above
// accepts percent + 1 through 99, so the two split the range with no value in both.
Roll at_most(int percent) { return {100, 0, percent}; }
Roll above(int percent) { return {100, percent + 1, 99}; }
// any puts no limit on the draw, for draws whose value the case does not steer.
Roll any() { return {}; }

// The generator after n draws.
Rng after(Rng r, int n) {
  // The generator is taken by value, so replaying n draws here never moves the copy the caller
  // holds.
  for (int i = 0; i < n; ++i) r.draw();
  return r;
}

// A level-20 Fighter with a little of everything.
CharacterRecord hero() {
  // The values are chosen so each special's effect can be seen: gold 1001 halves to 500, brains of
  // 40 lose a fifth to 32, and the five swappable attributes all differ, so any swap changes two
  // of them.
  CharacterRecord r = make_character("FRODO", 20, 2);
  r.x = 300;
  r.y = 400;
  r.strength = 50;
  r.mana = 200;
  r.gold = 1001;
  r.gems = 11;
  r.energy = 101;
  r.max_energy = 120;
  r.brains = 40;
  r.magic_level = 20;
  r.quickness = 20;
  r.poison = 0.5f;
  r.crowns = 2;
  r.shield = 30;
  r.sword = 12;
  r.status = 3;
  return r;
}

// An orc of circle 4 freshly set up, of the given special type.
BattleState orc_battle(int special) {
  // The regeneration cases below read this fresh orc's 100 hits and strength of 30 as the values
  // regeneration works from.
  BattleState b = fresh_battle("Orc", special);
  b.monster_number = 40;
  return b;
}

// A game with its data paths and ANSI colour, as the battle runs it.
class Specials : public ::testing::Test {
 protected:
  void SetUp() override {
    // Data paths and colour are set as in a real battle, so messages render with the attributes
    // that the cell-colour assertions expect.
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.use_colour();
    // The effective figures differ from the record's, so the sap case can check that both drop by
    // the same amount: 55 - n beside 50 - n.
    h.game.play.effective_strength = 55;
    h.game.play.effective_quickness = 22;
  }
  // The monster acts, in the bold white on red the battle sets first.
  SpecialOutcome act() {
    // SGR 0;1;37;41 resets and then sets bold white on red. Every special's message must keep
    // these unless it sets its own colours, as the ring question does.
    h.door.set_attributes({0, 1, 37, 41});
    return monster_special_action(h.game, r, b);
  }
  GameHarness h;
  CharacterRecord r = hero();
  BattleState b = orc_battle(0);
};

// What a case sees after the action.
struct After {
  // The fields are references into the fixture and the loop's locals, so an After is valid only
  // inside the loop iteration that builds it.
  const CharacterRecord& before;
  const CharacterRecord& r;
  const BattleState& b;
  const Game& g;
  Rng draws;  // the generator as it stood before the action
  const VtermScreen& screen;
};

struct SpecialCase {
  const char* what;
  int type;
  // seed_for turns the rolls into a seed, so the action's draws land in the listed ranges, in
  // order.
  std::vector<Roll> rolls;
  std::function<void(CharacterRecord&, BattleState&, ScriptedTerminal&)> given;  // may be empty
  // For NormalHit the loop requires row 11 to be blank and unused. For every other outcome it
  // requires row 11 to be marked used.
  SpecialOutcome::Kind outcome;
  std::string row11;  // the monster's message; "" for none
  std::function<void(const After&)> then;  // may be empty
};

TEST_F(Specials, EveryTypeActsAsItsTableSays) {
  auto none = [](CharacterRecord&, BattleState&, ScriptedTerminal&) {};
  const std::vector<SpecialCase> cases = {
      {"sap strength", 5, {at_most(25)}, none, SpecialOutcome::TurnOver, "",
       [](const After& a) {
         // The first draw is the chance roll, so the amount comes from the second: draw_mod(3) / 2
         // + 1, which is 1 or 2 here in circle 4.
         Rng d = after(a.draws, 1);
         int n = d.draw_mod(3) / 2 + 1;
         EXPECT_EQ(a.screen.row(11), "Orc sapped " + std::to_string(n) + " of your strength!");
         EXPECT_EQ(a.r.strength, 50 - n);
         EXPECT_EQ(a.g.play.effective_strength, 55 - n);
       }},
      {"sap strength in circle 1: the draw is taken, its part is 0", 5, {at_most(25)},
       [](CharacterRecord&, BattleState& b, ScriptedTerminal&) { b.circle = 1; }, SpecialOutcome::TurnOver,
       "Orc sapped 1 of your strength!",
       [](const After& a) {
         // In circle 1 the amount's part is 0, yet its draw is still made, so the generator ends
         // exactly two draws on and the loss is 1.
         EXPECT_EQ(a.r.strength, 49);
         EXPECT_EQ(a.g.rng.state(), after(a.draws, 2).state());
       }},
      {"sap strength missed: a normal hit", 5, {above(25)}, none, SpecialOutcome::NormalHit, "",
       [](const After& a) { EXPECT_EQ(a.r, a.before); }},
      {"palantir always stolen, no roll", 6, {above(20)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.palantir = true; }, SpecialOutcome::TurnOver,
       "Wormtongue stole your palantir!",
       [](const After& a) {
         EXPECT_FALSE(a.r.palantir);
         // A palantir that is held is taken without any draw, so the generator state must not have
         // moved.
         EXPECT_EQ(a.g.rng.state(), a.draws.state());
       }},
      {"gems to gold", 6, {at_most(20), above(50)}, none, SpecialOutcome::TurnOver,
       "Orc transformed your gems to gold!",
       [](const After& a) {
         // Each of the 11 gems becomes one gold piece: 1001 + 11 = 1012.
         EXPECT_EQ(a.r.gold, 1012u);
         EXPECT_EQ(a.r.gems, 0u);
       }},
      {"stats scrambled", 6, {at_most(20), at_most(50)}, none, SpecialOutcome::TurnOver,
       "Orc scrambled your stats!",
       [](const After& a) {
         EXPECT_EQ(a.screen.row(22).substr(0, 10), " swapping ");
         // Exactly two of the five attributes differ afterwards, which shows that two distinct
         // attributes were swapped; row 22 carries the scramble's swapping line.
         int changed = (a.r.strength != 50) + (a.r.mana != 200) + (a.r.brains != 40) + (a.r.magic_level != 20) +
                       (a.r.energy != 101);
         EXPECT_EQ(changed, 2);
       }},
      {"no palantir, roll missed: a normal hit", 6, {above(20)}, none, SpecialOutcome::NormalHit, "", {}},
      {"transported", 7, {at_most(15)}, none, SpecialOutcome::EndBattle, "Orc transported you!",
       [](const After& a) {
         // Each axis moves away from the centre by 50 to 299 steps times circle 4, and both
         // coordinates start positive, so both grow.
         EXPECT_GE(a.r.x, 300 + 50 * 4);
         EXPECT_LE(a.r.x, 300 + 299 * 4);
         EXPECT_GE(a.r.y, 400 + 50 * 4);
         EXPECT_LE(a.r.y, 400 + 299 * 4);
       }},
      {"experience drained without a roll", 8, {any()}, none, SpecialOutcome::TurnOver, "",
       [](const After& a) {
         Rng d = a.draws;
         // No chance roll comes first here, so the very first draw is the amount: 11 to 40 points
         // off the hero's 20000.
         int n = d.draw_mod(30) + 11;
         EXPECT_EQ(a.screen.row(11), "Orc took away " + std::to_string(n) + " experience points.");
         EXPECT_EQ(a.r.experience, 20000.0 - n);
       }},
      {"mana sucked, never more than there is", 9, {at_most(20), Roll{30, 10, 29}},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.mana = 7; }, SpecialOutcome::TurnOver,
       "Orc sucked up 7 of your mana!", [](const After& a) { EXPECT_EQ(a.r.mana, 0u); }},
      {"ring question unanswered: the ring in use goes", 10, {at_most(30)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal& t) {
         // A negative ring type counts as a ring in use. Letting 601 seconds pass makes the key
         // wait time out, which is taken as giving up the ring.
         r.ring_type = -3;
         t.pause_s(601);  // the key wait's time-out passes
       },
       SpecialOutcome::EndBattle,
       "Orc is trying to take your ring.  Will you relinquish it?",
       [](const After& a) {
         EXPECT_EQ(a.r.ring_type, 0);
         // Giving up the ring spares the brains, and the question shows black on green instead of
         // the battle's colours.
         EXPECT_EQ(a.r.brains, 40u);
         EXPECT_EQ(a.screen.cell(11, 0).fg, 0) << "black on green";
         EXPECT_EQ(a.screen.cell(11, 0).bg, 2);
       }},
      {"ring kept: a fifth of the brains instead", 10, {at_most(30)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal& t) {
         r.ring_type = 2;
         t.keys("n");
       },
       SpecialOutcome::TurnOver, "Orc neutralized 1/5 of your brain!",
       [](const After& a) {
         EXPECT_EQ(a.r.ring_type, 2);
         // Refusing keeps the ring but costs a fifth of the brains, 40 down to 32, and the message
         // shows yellow with no background colour.
         EXPECT_EQ(a.r.brains, 32u);
         EXPECT_EQ(a.screen.cell(11, 0).fg, 3) << "yellow";
         EXPECT_EQ(a.screen.cell(11, 0).bg, -1);
       }},
      {"a ring of kind 10 or more is no ring", 10, {at_most(30)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.ring_type = 12; }, SpecialOutcome::TurnOver,
       "Orc neutralized 1/5 of your brain!", [](const After& a) { EXPECT_EQ(a.r.ring_type, 12); }},
      {"half the gold and gems; the chance includes its edge", 11, {Roll{100, 60, 60}}, none, SpecialOutcome::EndBattle,
       "Orc took half your gold and gems and flew off.",
       [](const After& a) {
         // A draw of exactly 60 still succeeds, so the chance includes its edge. Gold 1001 and
         // gems 11 halve with truncation to 500 and 5.
         EXPECT_EQ(a.r.gold, 500u);
         EXPECT_EQ(a.r.gems, 5u);
       }},
      {"one gold piece", 12, {at_most(70)}, none, SpecialOutcome::EndBattle, "Orc stole one gold piece and ran away.",
       [](const After& a) { EXPECT_EQ(a.r.gold, 1000u); }},
      {"no gold to steal: a normal hit", 12, {at_most(70)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.gold = 0; }, SpecialOutcome::NormalHit, "", {}},
      {"bitten", 13, {at_most(20)}, none, SpecialOutcome::TurnOver, "Orc has bitten and poisoned you!",
       [](const After& a) { EXPECT_FLOAT_EQ(a.r.poison, 1.5f); }},
      {"bit", 15, {at_most(10)}, none, SpecialOutcome::TurnOver, "Orc bit and poisoned you!",
       [](const After& a) { EXPECT_FLOAT_EQ(a.r.poison, 0.75f); }},
      {"farted", 17, {at_most(40)}, none, SpecialOutcome::EndBattle, "Orc farted and scampered off.",
       [](const After& a) { EXPECT_EQ(a.r.energy, 50); }},
      {"ring theft fails", 18, {at_most(50), above(10)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.ring_type = 2; }, SpecialOutcome::TurnOver,
       "Orc tried to steal your ring, but was unsuccessful.", [](const After& a) { EXPECT_EQ(a.r.ring_type, 2); }},
      {"ring stolen", 18, {at_most(50), at_most(10)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.ring_type = 2; }, SpecialOutcome::EndBattle,
       "Orc tried to steal your ring, and ran away with it!", [](const After& a) { EXPECT_EQ(a.r.ring_type, 0); }},
      {"no ring to steal: a normal hit", 18, {at_most(50)}, none, SpecialOutcome::NormalHit, "", {}},
      {"energy sap takes no more than there is", 19, {at_most(30)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.energy = 12; }, SpecialOutcome::TurnOver,
       "Orc sapped 12 of your energy.",
       [](const After& a) {
         // The sap is capped at the energy there is, so 12 falls to 0, and the battle's energy
         // figure on row 1 is redrawn as 0.
         EXPECT_EQ(a.r.energy, 0);
         EXPECT_EQ(a.screen.row(1).substr(29), "        0") << "the battle's energy figure";
       }},
      {"metal treasures", 20, {at_most(25)}, none, SpecialOutcome::EndBattle, "Orc took all your metal treasures!",
       [](const After& a) {
         // Crowns, gold, shield and sword are all taken, while the gems, which are not metal, stay
         // at 11.
         EXPECT_EQ(a.r.crowns + a.r.gold + a.r.shield + a.r.sword, 0u);
         EXPECT_EQ(a.r.gems, 11u);
       }},
      {"poisoned and one quick", 21, {at_most(10)}, none, SpecialOutcome::EndBattle,
       "Orc poisoned you, took one quick, and left.",
       [](const After& a) {
         // Poison rises by 5, from 0.5 to 5.5, and quickness drops by exactly one.
         EXPECT_FLOAT_EQ(a.r.poison, 5.5f);
         EXPECT_EQ(a.r.quickness, 19);
       }},
      {"regenerates half the damage dealt", 24, {at_most(50)},
       [](CharacterRecord&, BattleState& b, ScriptedTerminal&) {
         b.monster.hits = 40;
         b.damage_dealt = 60;
         b.monster.strength = 10;
         b.melee_total = 5;
         b.skirmish_total = 3;
         b.quickness_ceiling = 5;
       },
       SpecialOutcome::TurnOver, "Orc partially regenerated his energy!",
       [](const After& a) {
         // The damage dealt of 60 is halved: 30 returns to the hits (40 to 70) and 30 stays as
         // damage dealt. Strength goes back to 30, both totals clear, and the quickness ceiling
         // rises from 5 to 15.
         EXPECT_EQ(a.b.monster.hits, 70);
         EXPECT_EQ(a.b.damage_dealt, 30);
         EXPECT_EQ(a.b.monster.strength, 30);
         EXPECT_EQ(a.b.melee_total + a.b.skirmish_total, 0);
         EXPECT_EQ(a.b.quickness_ceiling, 15);
         // The new damage figure is redrawn at row 17, column 49, in bold yellow.
         EXPECT_EQ(a.screen.row(17).substr(49), "30");
         EXPECT_EQ(a.screen.cell(17, 49).fg, 3) << "bold yellow";
         EXPECT_TRUE(a.screen.cell(17, 49).bold);
       }},
      {"regenerating undamaged only resets strength and totals", 24, {at_most(50)},
       [](CharacterRecord&, BattleState& b, ScriptedTerminal&) {
         b.monster.strength = 12;
         b.melee_total = 7;
         b.quickness_ceiling = 20;
       },
       SpecialOutcome::TurnOver, "Orc partially regenerated his energy!",
       [](const After& a) {
         // With no damage dealt, the hits stay at the fresh 100, yet strength and the totals are
         // still reset. A ceiling of 20 is already above what regeneration sets, so it is left
         // alone.
         EXPECT_EQ(a.b.monster.hits, 100);
         EXPECT_EQ(a.b.damage_dealt, 0);
         EXPECT_EQ(a.b.monster.strength, 30);
         EXPECT_EQ(a.b.melee_total, 0);
         EXPECT_EQ(a.b.quickness_ceiling, 20) << "a higher ceiling stays";
       }},
      {"blinded", 25, {at_most(30)}, none, SpecialOutcome::TurnOver, "Orc blinded you!",
       [](const After& a) { EXPECT_TRUE(a.r.blind); }},
      {"already blind: a normal hit", 25, {at_most(30)},
       [](CharacterRecord& r, BattleState&, ScriptedTerminal&) { r.blind = true; }, SpecialOutcome::NormalHit, "",
       {}},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Output is cleared, and the record, battle and seed are rebuilt for each case, so no case
    // reads another case's screen or draws.
    h.term.local_out.clear();
    r = hero();
    b = orc_battle(c.type);
    c.given(r, b, h.term);
    const CharacterRecord before = r;
    h.rng.seed(seed_for(c.rolls));
    // draws copies the generator before the action, so a case can replay the same sequence and
    // work out the amounts the action drew.
    const Rng draws = h.rng;
    SpecialOutcome o = act();
    auto s = h.local_screen();
    EXPECT_EQ(o.kind, c.outcome) << s->dump();
    if (!c.row11.empty()) {
      EXPECT_EQ(s->row(11), c.row11) << s->dump();
    }
    // A special that only hits normally must leave row 11 blank and free, while any special that
    // acts has used it.
    if (c.outcome == SpecialOutcome::NormalHit) {
      EXPECT_EQ(s->row(11), "");
      EXPECT_FALSE(b.row11_used);
    } else {
      EXPECT_TRUE(b.row11_used);
    }
    // Type 10 is skipped here because its messages carry their own colours, which its cases check.
    if (!c.row11.empty() && c.type != 10) {
      Cell first = s->cell(11, 0);
      EXPECT_TRUE(first.bold && first.fg == 7 && first.bg == 1) << "the battle's bold white on red";
    }
    // then runs only for cases that supply one, after the common checks.
    if (c.then) c.then({before, r, b, h.game, draws, *s});
  }
}

TEST_F(Specials, FlyingAwayLeavesMonster55Or77AfterAPause) {
  struct Case {
    Roll second;
    int number;
  };
  for (const Case& c : {Case{above(50), 77}, Case{at_most(50), 55}}) {
    SCOPED_TRACE(c.number);
    // Type 22 flies off on the first draw, and the second draw picks the replacement: 77 above 50,
    // 55 at 50 or below.
    b = orc_battle(22);
    b.damage_dealt = 40;
    // Row 10 already holds the hit message and row 11 is marked used, so the action must clear
    // both once its pause is answered.
    b.row11_used = true;
    h.door.print_at(10, 0, "You hit Orc 40 times!");
    // The space answers the -- More -- pause, and keys_left of 0 afterwards shows that the pause
    // read it.
    h.term.keys(" ");
    h.rng.seed(seed_for({at_most(10), c.second}));
    SpecialOutcome o = act();
    EXPECT_EQ(o.kind, SpecialOutcome::NewMonster);
    EXPECT_EQ(o.number, c.number);
    EXPECT_FALSE(b.row11_used);
    // local_screen_after captures the screen as it stood when -- More -- appeared, before those
    // rows were wiped.
    auto shown = h.local_screen_after("-- More --");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->row(11), "Orc flew away, and left you to contend with one of its friends.");
    auto s = h.local_screen();
    EXPECT_EQ(s->row(10), "");
    EXPECT_EQ(s->row(11), "");
    EXPECT_EQ(s->row(22), "");
    EXPECT_EQ(h.term.keys_left(), 0u);
    // Clearing the output keeps the next iteration's screens from showing this one's text.
    h.term.local_out.clear();
  }
}

TEST_F(Specials, TypesWithoutATableActionHitNormallyWithoutDrawing) {
  // None of these types, including the negative one, has a table action, so each must fall back to
  // a normal hit without drawing or touching the record.
  for (int type : {0, 1, 2, 3, 4, 14, 16, 23, 26, -1}) {
    SCOPED_TRACE(type);
    b = orc_battle(type);
    const std::uint32_t state = h.rng.state();
    EXPECT_EQ(act().kind, SpecialOutcome::NormalHit);
    EXPECT_EQ(h.rng.state(), state);
    EXPECT_EQ(r, hero());
  }
}

TEST_F(Specials, ScrambleSwapsTwoDifferentAttributesAndLeavesSin) {
  struct Case {
    const char* what;
    std::vector<Roll> rolls;
    int i, j;
    std::int32_t strength, energy;
    std::function<void(const CharacterRecord&)> then;
  };
  // Each pick is a draw out of 5, numbering strength 0, mana 1, brains 2, magic level 3 and energy
  // 4, as the restore loop below maps them. While the second pick equals the first, it is drawn
  // again.
  const std::vector<Case> cases = {
      {"brains with magic level", {Roll{5, 2, 2}, Roll{5, 3, 3}}, 2, 3, 50, 101,
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.brains, 20u);
         EXPECT_EQ(r.magic_level, 40u);
       }},
      {"a repeated pick is drawn again", {Roll{5, 1, 1}, Roll{5, 1, 1}, Roll{5, 1, 1}, Roll{5, 2, 2}}, 1, 2, 50, 101,
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.mana, 40u);
         EXPECT_EQ(r.brains, 200u);
       }},
      {"negative strength read as unsigned saturates energy", {Roll{5, 0, 0}, Roll{5, 4, 4}}, 0, 4, -5, 77,
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.strength, 77);
         EXPECT_EQ(r.energy, std::numeric_limits<std::int32_t>::max());
       }},
      {"negative energy into mana is 0", {Roll{5, 4, 4}, Roll{5, 1, 1}}, 4, 1, 50, -9,
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.mana, 0u);
         EXPECT_EQ(r.energy, 200);
       }},
  };
  // Strength and energy are signed while the other attributes are unsigned: -5 moved into energy
  // is read as a huge unsigned value and saturates at the int32 maximum, and -9 moved into mana
  // becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.term.local_out.clear();
    r = hero();
    r.sin = 3.25f;
    r.strength = c.strength;
    r.energy = c.energy;
    CharacterRecord before = r;
    h.rng.seed(seed_for(c.rolls));
    scramble_attributes(h.game, r);
    auto s = h.local_screen();
    // Row 22 names the two indices in the order they were drawn.
    EXPECT_EQ(s->row(22), " swapping " + std::to_string(c.i) + " with " + std::to_string(c.j));
    c.then(r);
    EXPECT_EQ(r.sin, 3.25f);
    // Everything but the swapped pair is as it was.
    CharacterRecord rest = r;
    // Restoring just the swapped pair's old values must give back the record from before, which
    // shows no other field was touched.
    for (int k : {c.i, c.j}) {
      if (k == 0) rest.strength = before.strength;
      if (k == 1) rest.mana = before.mana;
      if (k == 2) rest.brains = before.brains;
      if (k == 3) rest.magic_level = before.magic_level;
      if (k == 4) rest.energy = before.energy;
    }
    EXPECT_EQ(rest, before);
  }
}

TEST_F(Specials, TransportPushesOutwardUpToTheEdge) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* what;
    std::int32_t x, y, circle;
    std::vector<Roll> rolls;
    std::function<void(const CharacterRecord&, Rng)> then;
  };
  // The edge is at 1100000: in circle 2, 1099900 would pass it by at least 100 and is held there.
  // A start of 0 lies on neither side and does not move.
  const std::vector<Case> cases = {
      {"just short of the edge in circle 2 reaches it", 1099900, 0, 2, {any()},
       [](const CharacterRecord& r, Rng) {
         EXPECT_EQ(r.x, 1100000);
         EXPECT_EQ(r.y, 0);
       }},
      {"0 stays 0", 0, 0, 5, {any()},
       [](const CharacterRecord& r, Rng) {
         EXPECT_EQ(r.x, 0);
         EXPECT_EQ(r.y, 0);
       }},
      {"both sides move away from the centre", -500, 1000, 3, {any()},
       [](const CharacterRecord& r, Rng d) {
         // Each axis makes one draw before its distance draw, so the replay skips one draw, then
         // moves draw_mod(250) + 50 steps times circle 3 away from the centre.
         d.draw();
         std::int32_t x = -500 - (d.draw_mod(250) + 50) * 3;
         d.draw();
         std::int32_t y = 1000 + (d.draw_mod(250) + 50) * 3;
         EXPECT_EQ(r.x, x);
         EXPECT_EQ(r.y, y);
       }},
      {"a longer second draw still stops at the edge", 1000000, 0, 1000, {Roll{250, 0, 40}, Roll{250, 60, 249}},
       [](const CharacterRecord& r, Rng) { EXPECT_EQ(r.x, 1100000); }},
      {"far out on the negative side saturates", kMin + 100, 0, 1000, {any()},
       [](const CharacterRecord& r, Rng) { EXPECT_EQ(r.x, std::numeric_limits<std::int32_t>::min()); }},
  };
  // In the longer case even the smallest second draw, 60, moves (60 + 50) × 1000 = 110000 past
  // 1000000, so the result is the edge. Far out on the negative side, the result stops at the
  // int32 minimum instead of wrapping.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.x = c.x;
    r.y = c.y;
    h.rng.seed(seed_for(c.rolls));
    const Rng draws = h.rng;
    transport_away(h.game, r, c.circle);
    c.then(r, draws);
  }
}

TEST_F(Specials, TransportAtZeroStillDrawsTwicePerAxis) {
  r.x = 0;
  r.y = 0;
  h.rng.seed(99);
  const Rng draws = h.rng;
  transport_away(h.game, r, 7);
  // Even when a coordinate of 0 does not move, both draws per axis are taken, four in all, so the
  // generator advances the same way wherever the player stands.
  EXPECT_EQ(h.rng.state(), after(draws, 4).state());
}

}  // namespace
}  // namespace tav::test

// The spell menu and the spells of the Cast command. Keys are typed when the
// menu waits; draws are forced by seeds and replayed on a copy of the
// generator; screens are read through a terminal emulator.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/spells.h"
#include "battle_fixture.h"
#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Where one draw must fall: R mod 100 within [lo, hi].
struct Roll {
  // With these defaults an empty {} roll accepts any remainder, so it only holds its place among
  // the successive draws.
  int lo = 0;
  int hi = 99;
};

// The first seed whose successive percent draws fall as the rolls ask.
std::uint32_t seed_for(const std::vector<Roll>& rolls) {
  // Each roll becomes a draw of modulus 100 with the same bounds, in the same order, so the shared
  // search finds one seed that meets all of them in sequence.
  std::vector<Draw> draws;
  for (const Roll& roll : rolls) draws.push_back({100, roll.lo, roll.hi});
  return tav::test::seed_for(draws);
}

// The status panel's mana figure as it stands at row 1, column 57.
std::string format_mana(std::uint32_t mana) {
  // Pads to nine columns: 4999 has four digits and gets five spaces; 0 gets eight spaces before
  // its digit.
  std::string digits = std::to_string(mana);
  return std::string(9 - digits.size(), ' ') + digits;
}

// A Council mage of level 50 with mana to spare.
CharacterRecord mage() {
  // The fields set below are the figures the spell cases work from: max_energy 400 plus shield 20
  // gives the 420 of the force-field case, and mana 5000 is the bolt question's maximum.
  CharacterRecord r = make_character("GANDALF", 50, 23);
  r.x = 5000;
  r.y = -3000;
  r.mana = 5000;
  r.magic_level = 100;
  r.brains = 200;
  r.strength = 60;
  r.sword = 10;
  r.quickness = 30;
  r.quicksilver = 5;
  r.energy = 300;
  r.max_energy = 400;
  r.shield = 20;
  r.status = 3;
  return r;
}

// A troll of circle 4 freshly set up.
BattleState troll_battle(int special = 0) { return fresh_battle("Troll", special); }

// Every test starts from the mage against a fresh troll, with effective strength 70 and quickness
// 35, the bases that the strength and invisibility cases add to.
class Spells : public ::testing::Test {
 protected:
  void SetUp() override {
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.use_colour();
    h.game.play.effective_strength = 70;
    h.game.play.effective_quickness = 35;
  }
  // Casts with these keys typed at the menu and the questions.
  SpellOutcome cast(const std::string& keys) {
    // Clearing the local output first means every screen read afterwards shows only this cast.
    h.term.local_out.clear();
    h.term.keys(keys);
    SpellOutcome o = cast_spell(h.game, r, b);
    // A key left over means the spell asked fewer questions than the typed keys assume.
    EXPECT_EQ(h.term.keys_left(), 0u) << "every key typed was read";
    return o;
  }
  // The screen as it stood while the menu waited for its key.
  std::unique_ptr<VtermScreen> menu_screen() const { return h.local_screen_after("[]=>"); }
  GameHarness h;
  CharacterRecord r = mage();
  // The loop tests reassign these for each case, because one fixture serves the whole table.
  BattleState b = troll_battle();
};

TEST_F(Spells, MenuOffersWhatLevelAndRankAllow) {
  struct Case {
    const char* what;
    std::uint32_t magic_level;
    int type;
    bool wizard;
    const char* row7;
    const char* row8;
  };
  // Level 0 offers only All or nothing, 15 adds Bolt and Force field, 60 adds the second row, type
  // 23 adds Choose even without magic, and wizard mode shows all nine spells.
  const Case cases[] = {
      {"magic level 0", 0, 2, false, "All or nothing", ""},
      {"magic level 15", 15, 2, false, "All or nothing  magic Bolt  Force field", ""},
      {"magic level 60", 60, 2, false, "All or nothing  magic Bolt  Force field  Metamorphosis",
       "Increase Strength  Invisibility  Transport"},
      {"Council member without magic", 0, 23, false, "All or nothing", "Choose"},
      {"wizard", 0, 2, true, "All or nothing  magic Bolt  Force field  Metamorphosis",
       "Increase Strength  Invisibility  Transport  Paralyze  Choose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.magic_level = c.magic_level;
    r.type = static_cast<std::int16_t>(c.type);
    h.game.call.wizard_mode = c.wizard;
    // These are reset for each case so that the checks below show the cast itself set them again.
    b.menu_state = 0;
    h.game.screen.redraw_menu = false;
    // Z names no spell, so the menu is drawn, the key is read and the round ends with nothing
    // cast.
    EXPECT_EQ(cast("Z").kind, SpellOutcome::RoundOver);
    auto s = menu_screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->row(7), c.row7);
    EXPECT_EQ(s->row(8), c.row8);
    EXPECT_EQ(s->row(9), "[]=>");
    EXPECT_EQ(b.menu_state, 2) << "the command menu is drawn again";
    EXPECT_TRUE(h.game.screen.redraw_menu);
    // Once the cast is over, the menu rows and the message row are blank again.
    auto after = h.local_screen();
    for (int row : {7, 8, 9, 10}) EXPECT_EQ(after->row(row), "") << "row " << row;
  }
  // Key letters in bold yellow, the words in bold white.
  auto s = menu_screen();
  // This reads the last case's wizard menu. Columns 0 and 22 are the A of All and the B of Bolt,
  // in yellow (3). Columns 1 and 16 are the l of All and the m of magic, in white (7).
  for (auto [col, fg] : {std::pair{0, 3}, std::pair{1, 7}, std::pair{16, 7}, std::pair{22, 3}}) {
    EXPECT_TRUE(s->cell(7, col).bold) << col;
    EXPECT_EQ(s->cell(7, col).fg, fg) << col;
  }
  EXPECT_EQ(s->cell(8, 9).fg, 3) << "the S of Increase Strength";
  EXPECT_EQ(s->cell(8, 0).fg, 7);
}

TEST_F(Spells, WithoutManaOnlyTheRefusalShows) {
  // With mana 0 even the cheapest spell is refused. The record and the generator state are
  // compared whole, so nothing may be spent or drawn.
  r.magic_level = 0;
  r.mana = 0;
  const CharacterRecord before = r;
  const std::uint32_t state = h.rng.state();
  EXPECT_EQ(cast("A").kind, SpellOutcome::RoundOver);
  auto s = h.local_screen();
  EXPECT_EQ(s->row(9), "Not enough mana for that spell");
  EXPECT_TRUE(s->cell(9, 0).bold);
  EXPECT_EQ(s->cell(9, 0).fg, 1) << "bold red";
  EXPECT_EQ(r, before);
  EXPECT_EQ(h.rng.state(), state);

  // A spell above the caster's level casts nothing and says nothing.
  r.magic_level = 10;
  // Level 10 is below the 15 at which the menu first offers Force field, so the F key is passed
  // over even though the mana would cover it.
  r.mana = 500;
  EXPECT_EQ(cast("F").kind, SpellOutcome::RoundOver);
  EXPECT_EQ(h.local_screen()->row(9), "");
  EXPECT_EQ(r.mana, 500u);
  EXPECT_EQ(b.force_field, 0);

  // Choose is refused before its question.
  r.type = 23;
  // 999 is one short of Choose's cost of 1000, which the choose cases' mana_after shows.
  r.mana = 999;
  EXPECT_EQ(cast("C").kind, SpellOutcome::RoundOver);
  EXPECT_EQ(h.local_screen()->row(9), "Not enough mana for that spell");
  EXPECT_EQ(r.mana, 999u);
}

// One row of the spell table. The rolls fix the percent draws, given adjusts the caster or battle
// before seeding, and then checks what the common fields cannot.
struct SpellCase {
  const char* what;
  std::string keys;
  std::vector<Roll> rolls;
  std::function<void(CharacterRecord&, BattleState&)> given;  // may be empty
  SpellOutcome::Kind outcome;
  std::uint32_t mana_after;
  std::string row10;
  std::function<void(const SpellOutcome&, const CharacterRecord&, const BattleState&, const Game&, Rng,
                     const VtermScreen&)>
      then;  // may be empty; Rng: the generator before the cast
};

TEST_F(Spells, EachSpellDoesWhatItCosts) {
  using O = SpellOutcome;
  // The costs follow from mana_after against 5000: A 1, Bolt its amount, F 30, M 50, S 75, I 90, T
  // 125, P 150 and C 1000.
  const std::vector<SpellCase> cases = {
      {"all or nothing hits", "A", {{0, 24}}, {}, O::ShowHit, 4999, "",
       [](const O& o, auto&, const BattleState& b, auto&, Rng, auto&) {
         EXPECT_EQ(o.hits, 101);
         EXPECT_EQ(b.monster.strength, 60);
       }},
      {"all or nothing misses from 25, and the monster doubles for good", "A", {{25, 25}}, {}, O::ShowHit, 4999, "",
       [](const O& o, auto&, const BattleState& b, auto&, Rng, auto&) {
         EXPECT_EQ(o.hits, 0);
         EXPECT_EQ(b.monster.strength, 60);
         EXPECT_EQ(b.starting_strength, 60);
         EXPECT_EQ(b.monster.quickness, 30);
         // The troll's quickness of 15, seen untouched in the failed paralyze case, doubles to 30.
         // The starting and ceiling values follow, so the doubling outlasts the round.
         EXPECT_EQ(b.starting_quickness, 30);
         EXPECT_EQ(b.quickness_ceiling, 30);
       }},
      {"all or nothing on a frozen monster wakes it to 1", "A", {{25, 99}},
       [](CharacterRecord&, BattleState& b) { b.monster.quickness = -2; }, O::ShowHit, 4999, "",
       [](const O&, auto&, const BattleState& b, auto&, Rng, auto&) { EXPECT_EQ(b.monster.quickness, 1); }},
      {"all or nothing against a type 4 does nine tenths", "A", {{0, 24}},
       [](CharacterRecord&, BattleState& b) { b.monster.special_type = 4; }, O::ShowHit, 4999, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.hits, 90); }},
      {"bolt of 10", "B10\r", {{}}, {}, O::ShowHit, 4990, "",
       [](const O& o, auto&, auto&, auto&, Rng d, auto&) {
         // The copy d replays the cast's own draw, so each of the 10 mana points is worth 11 to 15
         // hits.
         EXPECT_EQ(o.hits, 10 * (d.draw_mod(5) + 11)) << "√(100/3 + 1) truncated is 5";
       }},
      {"bolt of 0 hits 0 times", "B0\r", {{}}, {}, O::ShowHit, 5000, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.hits, 0); }},
      {"bolt too large or negative is asked again", "B5001\r-1\r7\r", {{}}, {}, O::ShowHit, 4993, "",
       [](const O& o, auto&, auto&, auto&, Rng d, auto&) { EXPECT_EQ(o.hits, 7 * (d.draw_mod(5) + 11)); }},
      {"bolt against a type 4 does nothing", "B10\r", {{}},
       [](CharacterRecord&, BattleState& b) { b.monster.special_type = 4; }, O::ShowHit, 4990, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.hits, 0); }},
      {"force field", "F", {}, {}, O::RoundOver, 4970, "Force Field up.",
       [](const O&, auto&, const BattleState& b, auto&, Rng, const VtermScreen& s) {
         // (400 + 20) × 4.2 = 1764, and adding 45 gives 1809.
         EXPECT_EQ(b.force_field, 420 * 42 / 10 + 45);
         // Columns 29 to 37 of row 1 hold energy 300 plus the field 1809, which is 2109.
         EXPECT_EQ(s.row(1).substr(29, 9), "     2109") << "energy and the field";
         EXPECT_EQ(s.cell(10, 0).fg, 3);
         EXPECT_TRUE(s.cell(10, 0).bold);
       }},
      {"metamorphosis", "M", {{}},
       [](CharacterRecord&, BattleState& b) {
         // These are set beforehand so the case shows that metamorphosis clears row 11 but keeps
         // the damage tally.
         b.row11_used = true;
         b.damage_dealt = 33;
       },
       O::Metamorphosis, 4950, "",
       [](const O& o, auto&, const BattleState& b, auto&, Rng d, const VtermScreen& s) {
         // The new monster's number is the cast's single draw taken mod 100.
         EXPECT_EQ(o.number, d.draw_mod(100));
         EXPECT_FALSE(b.row11_used);
         EXPECT_EQ(s.row(11), "");
         EXPECT_EQ(b.damage_dealt, 33) << "carried over by the battle";
       }},
      {"increase strength", "S", {}, {}, O::RoundOver, 4925, "New strength:  79",
       [](const O&, auto&, auto&, const Game& g, Rng, const VtermScreen& s) {
         // 19 / 2 is 9 in integer division, so strength 70 becomes 79.
         EXPECT_EQ(g.play.effective_strength, 70 + 19 / 2);
         EXPECT_EQ(s.row(2).substr(29, 9), "       79");
         EXPECT_TRUE(s.cell(2, 37).bold);
       }},
      {"invisibility", "I", {}, {}, O::RoundOver, 4910, "New quick:  41",
       [](const O&, auto&, auto&, const Game& g, Rng, const VtermScreen& s) {
         // 12 / 2 is 6, so quickness 35 becomes 41, shown at columns 6 to 12 of row 2.
         EXPECT_EQ(g.play.effective_quickness, 35 + 12 / 2);
         EXPECT_EQ(s.row(2).substr(6, 7), "     41");
       }},
      {"transport sends the monster away, treasure and all", "T", {{}, {30, 99}}, {}, O::Defeat, 4875,
       "Troll is transported.",
       [](const O&, auto&, const BattleState& b, auto&, Rng, auto&) {
         // The first draw may be anything; a second roll of 30 to 99 leaves treasure type 3 while
         // the experience goes to 0.
         EXPECT_EQ(b.monster.experience, 0);
         EXPECT_EQ(b.monster.treasure_type, 3);
       }},
      {"transport sometimes loses the treasure", "T", {{}, {0, 29}}, {}, O::Defeat, 4875, "Troll is transported.",
       [](const O&, auto&, const BattleState& b, auto&, Rng, auto&) { EXPECT_EQ(b.monster.treasure_type, 0); }},
      {"transport backfires near the edge", "T", {{1, 99}, {}, {}},
       [](CharacterRecord& r, BattleState& b) {
         // A mighty monster and a first roll of 1 to 99 make the transport backfire; from these
         // coordinates the caster ends clamped at 1099999 and −1099999.
         r.x = 1099900;
         r.y = -1099950;
         b.monster.experience = 1e9;
         b.circle = 50;
       },
       O::EndBattle, 4875, "Transport backfired!",
       [](const O&, const CharacterRecord& r, auto&, auto&, Rng, const VtermScreen& s) {
         EXPECT_EQ(r.x, 1099999);
         EXPECT_EQ(r.y, -1099999);
         EXPECT_TRUE(s.cell(10, 0).blink);
         EXPECT_EQ(s.cell(10, 0).bg, 7);
       }},
      {"a backfire far from the edge", "T", {{1, 99}, {}, {}},
       [](CharacterRecord& r, BattleState& b) {
         // With x at 0 the backfire changes only y, and its distance comes from the third draw.
         r.x = 0;
         b.monster.experience = 1e9;
       },
       O::EndBattle, 4875, "Transport backfired!",
       [](const O&, const CharacterRecord& r, auto&, auto&, Rng d, auto&) {
         d.draw();
         d.draw();
         EXPECT_EQ(r.x, 0);
         // A third-draw remainder R moves the caster (R/100 × 250 + 50) × 4 toward negative y: R 0
         // moves 200, and R 99 moves 1190.
         EXPECT_EQ(r.y, -3000 - static_cast<std::int32_t>((d.draw_mod(100) / 100.0 * 250 + 50) * 4));
       }},
      {"paralyze holds the monster", "P", {{}}, {}, O::RoundOver, 4850, "Troll is held.",
       [](const O&, auto&, const BattleState& b, auto&, Rng, auto&) { EXPECT_EQ(b.monster.quickness, -2); }},
      {"paralyze fails on a mighty monster", "P", {{50, 99}},
       [](CharacterRecord&, BattleState& b) { b.monster.experience = 1e9; }, O::RoundOver, 4850,
       "Monster unaffected.",
       [](const O&, auto&, const BattleState& b, auto&, Rng, auto&) { EXPECT_EQ(b.monster.quickness, 15); }},
      {"choose", "C42\r", {}, {}, O::NewMonster, 4000, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.number, 42); }},
      {"choose with an empty answer: 0 to 98", "C\r", {{}}, {}, O::NewMonster, 4000, "",
       [](const O& o, auto&, auto&, auto&, Rng d, auto&) { EXPECT_EQ(o.number, d.draw_mod(99)); }},
      {"choose above 99", "C150\r", {}, {}, O::NewMonster, 4000, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.number, 99); }},
      {"choose below 0", "C-3\r", {}, {}, O::NewMonster, 4000, "",
       [](const O& o, auto&, auto&, auto&, Rng, auto&) { EXPECT_EQ(o.number, 0); }},
  };
  // Each case rebuilds the caster, the battle and the effective figures, since earlier casts
  // change all of them.
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(c.what);
    r = mage();
    b = troll_battle();
    h.game.play.effective_strength = 70;
    h.game.play.effective_quickness = 35;
    if (c.given) c.given(r, b);
    h.rng.seed(seed_for(c.rolls));
    // This copy is taken after seeding and before the cast, so then can redraw exactly the values
    // the spell drew.
    const Rng draws = h.rng;
    SpellOutcome o = cast(c.keys);
    auto s = h.local_screen();
    EXPECT_EQ(o.kind, c.outcome) << s->dump();
    EXPECT_EQ(r.mana, c.mana_after);
    // Checking the panel as well as the record shows that the status line is redrawn with the
    // spent mana.
    EXPECT_EQ(s->row(1).substr(57), format_mana(c.mana_after)) << "the panel's mana figure";
    EXPECT_EQ(s->row(10), c.row10) << s->dump();
    if (c.then) c.then(o, r, b, h.game, draws, *s);
  }
}

TEST_F(Spells, QuestionsStandOnRow9AndABoltIsAskedAgainUntilItFits) {
  struct Case {
    std::string keys, question;
    int times;
  };
  // A bolt over 5000 and a negative bolt are each refused, so the bolt question appears three
  // times; the Choose question appears once.
  for (const Case& c : {Case{"B5001\r-1\r7\r", "How much mana for bolt (Max = 5000)?", 3},
                        Case{"C8\r", "Which monster do you want [0 - 99]? ", 1}}) {
    SCOPED_TRACE(c.question);
    r = mage();
    cast(c.keys);
    for (int n = 1; n <= c.times; ++n) {
      auto s = h.local_screen_after(c.question, n);
      ASSERT_NE(s, nullptr) << "asked " << n << " times";
      // Trailing spaces are trimmed from the question before it is sought at column 0 of row 9.
      EXPECT_EQ(s->find(9, c.question.substr(0, c.question.find_last_not_of(' ') + 1)), 0) << s->dump();
      EXPECT_EQ(s->cell(9, 0).fg, 0) << "black on green";
      EXPECT_EQ(s->cell(9, 0).bg, 2);
    }
    // Looking for one showing past the expected count finds no screen, so the count is exact.
    EXPECT_EQ(h.local_screen_after(c.question, c.times + 1), nullptr);
  }
}

TEST_F(Spells, WizardCastsEverySpellWithoutMana) {
  struct Case {
    std::string keys;
    SpellOutcome::Kind outcome;
  };
  const Case cases[] = {{"A", SpellOutcome::ShowHit},   {"B0\r", SpellOutcome::ShowHit},
                        {"F", SpellOutcome::RoundOver}, {"M", SpellOutcome::Metamorphosis},
                        {"S", SpellOutcome::RoundOver}, {"I", SpellOutcome::RoundOver},
                        {"T", SpellOutcome::Defeat},    {"P", SpellOutcome::RoundOver},
                        {"C5\r", SpellOutcome::NewMonster}};
  h.game.call.wizard_mode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each spell, including Choose at 1000, leaves this character's mana at 0, and the panel shows
    // 0.
    r = make_character("MERLIN", 1, 2);
    r.brains = 10;  // enough wits that the transport cannot backfire on a troll
    b = troll_battle();
    EXPECT_EQ(cast(c.keys).kind, c.outcome);
    EXPECT_EQ(r.mana, 0u);
    EXPECT_EQ(h.local_screen()->row(1).substr(57), format_mana(0));
  }
}

TEST_F(Spells, AgainstMorgothOnlyTheForceFieldWorks) {
  // Against special 23, every spell key except F, and a key that names no spell, ends the round
  // with no draw, no message and no change to the caster.
  for (const char* keys : {"A", "B", "M", "S", "I", "T", "P", "C", " "}) {
    SCOPED_TRACE(keys);
    b = troll_battle(23);
    const std::uint32_t state = h.rng.state();
    EXPECT_EQ(cast(keys).kind, SpellOutcome::RoundOver);
    EXPECT_EQ(r, mage());
    EXPECT_EQ(h.rng.state(), state);
    EXPECT_EQ(h.local_screen()->row(10), "");
  }
  EXPECT_EQ(cast("F").kind, SpellOutcome::RoundOver);
  // The field comes out at 1809, as it does against the troll, and costs the usual 30.
  EXPECT_EQ(b.force_field, 1809);
  EXPECT_EQ(r.mana, 4970u);
}

TEST_F(Spells, ASecondForceFieldReplacesTheFirstAndAHugeOneSaturates) {
  EXPECT_EQ(cast("F").kind, SpellOutcome::RoundOver);
  EXPECT_EQ(b.force_field, 1809);
  // Energy 100 and no shield give a smaller field, which must overwrite the 1809.
  r.max_energy = 100;
  r.shield = 0;
  cast("F");
  EXPECT_EQ(b.force_field, 465) << "trunc(100 × 4.2) + 45, not added to the first";
  r.max_energy = std::numeric_limits<std::int32_t>::max();
  r.shield = std::numeric_limits<std::uint32_t>::max();
  // At both types' maxima the product is far beyond int32, and the field stops at the int32
  // maximum instead of wrapping.
  cast("F");
  EXPECT_EQ(b.force_field, std::numeric_limits<std::int32_t>::max());
}

TEST_F(Spells, NoKeyBeforeTheTimeOutCastsNothing) {
  h.term.pause_s(601).keys("x");  // the menu's wait gives up first; "x" is never read
  // With no key read, the round simply ends and the record matches a fresh mage.
  SpellOutcome o = cast_spell(h.game, r, b);
  EXPECT_EQ(o.kind, SpellOutcome::RoundOver);
  EXPECT_EQ(r, mage());
}

}  // namespace
}  // namespace tav::test

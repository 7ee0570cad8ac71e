// Derived statistics, experience and levels: what one update of the caller's
// character does to the record, the flags of the running copy and the screen.
#include "character/levels.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/creation.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();

// Causes handed to the fake death rules, in order; the fixture empties it.
std::vector<std::string> deaths;
// Stands in for the death rules by only recording the cause, so the character lives on and
// update_character continues after the call.
void record_death(Game&, CharacterRecord&, std::string_view cause) { deaths.emplace_back(cause); }

// A game whose door is used directly (colour on), a seeded generator, the
// play clock at now and fake death rules.
class LevelsFixture : public ::testing::Test {
 protected:
  LevelsFixture() {
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.use_colour();
    h.rng.seed(2026);
    // The play clock starts at the harness clock's now, so no time has passed. Age changes only
    // where a test moves the clock or sets play_clock.
    g.play.play_clock = h.clock.epoch_seconds();
    g.hooks.death_stand_in = record_death;
    deaths.clear();
  }

  // A character away from the origin and the wormholes, with nothing to age.
  static CharacterRecord character(int level, int type) {
    CharacterRecord r = make_character("ARTHUR", level, type);
    // y is not 0, so the position is neither the origin nor a wormhole entrance, which both need y
    // equal to 0.
    r.x = 13;
    r.y = 7;
    return r;
  }

  GameHarness h;
  // Declared after h, so it binds to an already constructed game. Putting it before h would bind
  // it before h exists.
  Game& g = h.game;
};

using UpdateCharacterDerived = LevelsFixture;
using UpdateCharacterWormhole = LevelsFixture;
using UpdateCharacterLimits = LevelsFixture;
using UpdateCharacterRing = LevelsFixture;
using UpdateCharacterAge = LevelsFixture;
using GainLevels = LevelsFixture;

// ---------------------------------------------------------------- experience

TEST(LevelForExperience, FollowsTheTwoCurvesAndStaysInRange) {
  // Between 10,999,999 and 11,000,000 the level drops from 93 to 82 as the second curve takes
  // over, and that curve first reaches 94 at 14,212,527. Results stay between 0 and 10000: NaN
  // gives 0, and infinity gives the top.
  struct Case {
    double experience;
    int level;
  } cases[] = {
      {-5000, 0},
      {0, 0},
      {999, 0},
      {1000, 1},
      {10'999'999, 93},
      {11'000'000, 82},  // the second curve starts lower...
      {14'212'526, 93},
      {14'212'527, 94},  // ...and passes 93 only here
      {1e12, 10000},
      {1e300, 10000},  // not wrapped into 16 bits
      {INFINITY, 10000},
      {NAN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(level_for_experience(c.experience), c.level) << c.experience;
}

// ---------------------------------------------------------------- gains per level

struct Gains {
  // Each gain has its record field's own type, so the sums in expect_gained are done in that type.
  std::int32_t strength;
  std::uint32_t mana, brains, magic_level;
  std::int32_t energy;
};

void set_stats(CharacterRecord& r, const Gains& s) {
  r.strength = s.strength;
  r.mana = s.mana;
  r.brains = s.brains;
  r.magic_level = s.magic_level;
  r.energy = r.max_energy = s.energy;
}

void expect_gained(const CharacterRecord& r, const Gains& before, const Gains& gained) {
  EXPECT_EQ(r.strength, before.strength + gained.strength);
  EXPECT_EQ(r.mana, before.mana + gained.mana);
  EXPECT_EQ(r.brains, before.brains + gained.brains);
  EXPECT_EQ(r.magic_level, before.magic_level + gained.magic_level);
  EXPECT_EQ(r.max_energy, before.energy + gained.energy);
  EXPECT_EQ(r.energy, before.energy + gained.energy);
}

TEST_F(GainLevels, BaseClassesGainTheirOwnRowTruncatedBeforeMultiplying) {
  const Gains start{20, 50, 60, 5, 30};
  // Per level, the Fighter king gains 3, 40, 3, 1 and 30, and the Council Dwarf gains 5, 30, 2, 1
  // and 35. Each row is doubled over the two levels, while the Magic User gains its row once.
  struct Case {
    const char* what;
    int type, from;
    double experience;
    int to;
    Gains gained;
    bool short_timeout;
  } cases[] = {
      {"Magic User, one level", 1, 1, 4'200, 2, {2, 75, 6, 2, 20}, false},
      {"Fighter king, two levels", 12, 5, 54'200, 7, {6, 80, 6, 2, 60}, true},
      {"Council Dwarf, two levels", 24, 1000, 1.842e9, 1002, {10, 60, 4, 2, 70}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterRecord r = character(c.from, c.type);
    r.experience = c.experience;
    set_stats(r, start);
    // The three flags are cleared first, so each case shows update_character setting them itself.
    // short_timeout is expected only once the new level is 6 or more.
    g.play.record_changed = g.screen.redraw_menu = g.door.short_timeout = false;
    std::uint32_t rng_before = h.rng.state();

    update_character(g, r);

    EXPECT_EQ(r.level, c.to);
    expect_gained(r, start, c.gained);
    EXPECT_EQ(r.type, c.type);
    EXPECT_TRUE(g.play.record_changed);
    EXPECT_TRUE(g.screen.redraw_menu);
    EXPECT_EQ(g.door.short_timeout, c.short_timeout) << "short key time-outs from level 6";
    EXPECT_EQ(h.rng.state(), rng_before) << "a base class draws nothing";
  }
}

TEST_F(GainLevels, OtherClassesGainARowDrawnOnce) {
  for (int type : {6, 7, 90, 99}) {
    SCOPED_TRACE(type);
    CharacterRecord r = character(1, type);
    r.experience = 4'200;  // one level
    const Gains start{25, 100, 25, 2, 35};
    set_stats(r, start);
    Rng expected = h.rng;
    // The copy draws just as update_character will: draw_mod(5) picks the class_table row, and the
    // record must gain that row once for its one level.
    const auto& row = class_table[static_cast<std::size_t>(expected.draw_mod(5))];

    update_character(g, r);

    EXPECT_EQ(r.level, 2);
    expect_gained(r, start,
                  {static_cast<std::int32_t>(row[kStrength].gain), static_cast<std::uint32_t>(row[kMana].gain),
                   static_cast<std::uint32_t>(row[kBrains].gain), static_cast<std::uint32_t>(row[kMagicLevel].gain),
                   static_cast<std::int32_t>(row[kEnergy].gain)});
    EXPECT_EQ(h.rng.state(), expected.state()) << "exactly one draw";
  }
}

TEST_F(GainLevels, AKingAtLevelOneThousandJoinsTheCouncil) {
  CharacterRecord r = character(999, 12);
  r.experience = 1.8345e9;
  r.crowns = 3;
  r.gold = 100;
  r.ring_type = 1;
  r.ring_duration = 20;
  // Whatever stood on the message rows before must not show past the message.
  h.door.print_at(4, 0, std::string(79, 'X'));
  h.door.print_at(5, 0, std::string(79, 'X'));

  update_character(g, r);

  EXPECT_EQ(r.level, 1000);
  EXPECT_EQ(r.type, 22);
  // Joining adds 15,000 gold to the 100 held and clears crowns and the ring, then ring_duration
  // becomes 3.
  EXPECT_EQ(r.gold, 15'100u);
  EXPECT_EQ(r.crowns, 0);
  EXPECT_EQ(r.ring_type, 0);
  EXPECT_EQ(r.ring_duration, 3) << "now the chances to survive death";
  EXPECT_TRUE(g.screen.message_shown);
  EXPECT_EQ(read_bytes(h.data("MESS")), "ARTHUR had joined the Council of the Wise!");

  auto s = h.local_screen();
  EXPECT_EQ(s->row(4), "You have made it to the Council of the Wise.") << s->dump();
  EXPECT_EQ(s->row(5), "Good Luck on your search for the Holy Grail.");
  for (int row : {4, 5}) {
    EXPECT_EQ(s->cell(row, 0).fg, 4) << "blue";
    EXPECT_TRUE(s->cell(row, 0).bold);
  }
}

TEST_F(GainLevels, ACouncilMemberGainingLevelsJoinsNothing) {
  // Type 23 is already in the Council at level 1000, so going on to 1002 announces nothing, writes
  // no MESS file and leaves ring_duration at 1.
  CharacterRecord r = character(1000, 23);
  r.experience = 1.842e9;
  r.ring_duration = 1;

  update_character(g, r);

  EXPECT_EQ(r.level, 1002);
  EXPECT_EQ(r.type, 23);
  EXPECT_EQ(r.ring_duration, 1);
  EXPECT_FALSE(g.screen.message_shown);
  EXPECT_FALSE(std::filesystem::exists(h.data("MESS")));
}

TEST_F(GainLevels, AnAnnouncementThatCannotBeWrittenIsLoggedAndTheStepGoesOn) {
  std::filesystem::create_directory(h.data("MESS"));  // nothing can replace a directory
  CharacterRecord r = character(999, 1);
  r.experience = 1.8345e9;

  update_character(g, r);

  // Type 1 at level 999 still joins the Council and becomes type 21 although the announcement
  // could not be written; only the log names MESS.
  EXPECT_EQ(r.type, 21);
  EXPECT_NE(h.error_log().find("MESS"), std::string::npos) << h.error_log();
}

TEST_F(GainLevels, SaturatesEveryFieldInsteadOfWrapping) {
  CharacterRecord r = character(999, 11);
  r.experience = 1.8345e9;
  // Each field is one below its limit, so any positive gain would overflow. gain_levels, called
  // directly, must stop each field at its maximum, and gold too after the Council's 15,000.
  r.strength = kI32Max - 1;
  r.mana = kU32Max - 1;
  r.brains = kU32Max - 1;
  r.magic_level = kU32Max - 1;
  r.max_energy = r.energy = kI32Max - 1;
  r.gold = kU32Max - 100;
  r.crowns = 65535;

  gain_levels(g, r);

  EXPECT_EQ(r.strength, kI32Max);
  EXPECT_EQ(r.mana, kU32Max);
  EXPECT_EQ(r.brains, kU32Max);
  EXPECT_EQ(r.magic_level, kU32Max);
  EXPECT_EQ(r.max_energy, kI32Max);
  EXPECT_EQ(r.energy, kI32Max);
  EXPECT_EQ(r.gold, kU32Max);
}

TEST_F(GainLevels, RetirementComesAtLevelTenThousand) {
  CharacterRecord r = character(9999, 1);
  r.experience = 1e15;  // far beyond level 10000

  update_character(g, r);

  EXPECT_EQ(r.level, 10000);
  // Only the one level from 9999 to 10000 is gained, so strength ends at 2 rather than taking the
  // gains of all the levels the experience would give.
  EXPECT_EQ(r.strength, 2) << "one level's gain, not the formula's thousands";
  EXPECT_EQ(deaths, std::vector<std::string>{"Retirement"});

  // A death that lets the character live: the update goes on.
  g.hooks.death_stand_in = [](Game&, CharacterRecord&, std::string_view) {};
  r.ring_type = 2;
  r.ring_duration = 0;
  update_character(g, r);
  // With the death hook doing nothing, update_character carries on past retirement to the ring
  // clock, where a kind 2 ring at duration 0 is removed.
  EXPECT_EQ(r.ring_type, 0);
}

TEST_F(GainLevels, TheValarAreNeverRetired) {
  struct Case {
    int type;
    std::vector<std::string> deaths;
  } cases[] = {
      {99, {}},  // a Valar keeps its chances at level 10000, turn after turn
      {90, {"Retirement", "Retirement"}},  // an Ex-Valar retires as everybody else
      {21, {"Retirement", "Retirement"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    deaths.clear();
    CharacterRecord r = character(10000, c.type);
    r.ring_duration = 3;
    // There are two calls at level 10000. A Valar (type 99) is passed over both times, while types
    // 90 and 21 are retired on each call, and ring_duration stays 3 in every case.
    update_character(g, r);
    update_character(g, r);
    EXPECT_EQ(deaths, c.deaths);
    EXPECT_EQ(r.ring_duration, 3);
  }
}

// ---------------------------------------------------------------- effective statistics

TEST_F(UpdateCharacterDerived, WealthSlowsDownToMinus9999) {
  // With 30 quickness at level 0, 1,199 gold keeps 30 and 1,200 gives 29. 1,000 gold with 400 gems
  // also gives 29, as the gems count as 200 gold. At level 5, 1,400 gold does not slow,
  // quicksilver 5 adds directly to give 35, and the result never goes below -9999.
  struct Case {
    std::uint32_t gold, gems;
    int level, quickness, quicksilver, effective;
  } cases[] = {
      {1'000'000, 0, 10, 30, 0, -4955},
      {1'199, 0, 0, 30, 0, 30},
      {1'200, 0, 0, 30, 0, 29},
      {1'000, 400, 0, 30, 0, 29},  // a gem weighs half a gold piece
      {1'000, 0, 0, 30, 5, 35},
      {1'400, 0, 5, 30, 0, 30},  // each level carries 200 more
      {4'000'000'000u, 0, 0, 30, 0, -9999},
      {kU32Max, kU32Max, 0, 30, 99, -9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gold << " gold, " << c.gems << " gems");
    CharacterRecord r = character(c.level, 2);
    r.gold = c.gold;
    r.gems = c.gems;
    r.quickness = static_cast<std::uint16_t>(c.quickness);
    r.quicksilver = static_cast<std::int8_t>(c.quicksilver);
    update_character(g, r);
    EXPECT_EQ(g.play.effective_quickness, c.effective);
  }
}

TEST_F(UpdateCharacterDerived, PoisonAndTheSwordMakeTheEffectiveStrength) {
  // From 100 strength, 1 poison gives 95 and 40 poison gives 10, the cut stopping at nine tenths.
  // Negative poison cuts nothing, so -3 with a sword of 7 gives 107. Strength plus sword stops at
  // 999,999,999, and the sword is cut to what fits: 600,000,000 with 500,000,000 leaves it
  // 399,999,999, and a strength already over the cap leaves it 0.
  struct Case {
    std::int32_t strength;
    float poison;
    std::uint32_t sword;
    std::int32_t effective;
    std::uint32_t sword_after;
  } cases[] = {
      {100, 40, 0, 10, 0},  // nine tenths at most, not 200
      {100, 1, 0, 95, 0},
      {100, -3, 7, 107, 7},
      {600'000'000, 0, 500'000'000, 999'999'999, 399'999'999},
      {2'000'000'000, 0, 0, 999'999'999, 0},  // the sword cannot go below nothing
      {2'000'000'000, 0, kU32Max, 999'999'999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strength << " strength, poison " << c.poison << ", sword " << c.sword);
    CharacterRecord r = character(1, 2);
    r.strength = c.strength;
    r.poison = c.poison;
    r.sword = c.sword;
    update_character(g, r);
    EXPECT_EQ(g.play.effective_strength, c.effective);
    EXPECT_EQ(r.sword, c.sword_after);
  }
}

TEST_F(UpdateCharacterDerived, RecognisesTheOriginAndTheValar) {
  CharacterRecord r = character(1, 99);
  r.x = r.y = 0;
  update_character(g, r);
  EXPECT_TRUE(g.play.is_valar);
  EXPECT_TRUE(g.play.at_origin);
  // Both flags are worked out again on each call, so type 9 at (0, 1) clears what the first call
  // set.
  r.type = 9;
  r.y = 1;
  update_character(g, r);
  EXPECT_FALSE(g.play.is_valar);
  EXPECT_FALSE(g.play.at_origin);
}

// ---------------------------------------------------------------- wormholes

TEST_F(UpdateCharacterWormhole, EntrancesLieOnTheXAxis) {
  // An entrance lies on y 0 at a nonzero multiple of 400: even multiples for positive x, odd ones
  // for negative x. The wormhole number is that multiple, so 800 gives 2 and -6000 gives 15, while
  // 400 and -800 give none. A Valar (type 99) gets no entrance.
  struct Case {
    std::int32_t x, y;
    int type;
    bool entrance;
    int wormhole;
  } cases[] = {
      {800, 0, 2, true, 2},   {-400, 0, 2, true, 1},  {400, 0, 2, false, 0},
      {-800, 0, 2, false, 0}, {6400, 0, 2, true, 16}, {-6000, 0, 2, true, 15},
      {800, 1, 2, false, 0},  {801, 0, 2, false, 0},  {800, 0, 99, false, 0},  // not for the Valar
      {0, 0, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") type " << c.type);
    g.play.on_wormhole_point = false;
    CharacterRecord r = character(1, c.type);
    r.x = c.x;
    r.y = c.y;
    update_character(g, r);
    EXPECT_EQ(g.play.on_wormhole_point, c.entrance);
    EXPECT_EQ(r.wormhole, c.wormhole);
  }
}

TEST_F(UpdateCharacterWormhole, StepsOnAndOffRedrawTheMenu) {
  CharacterRecord r = character(1, 2);
  // step clears redraw_menu and then reports whether the call raised it, so each result belongs to
  // that one move.
  auto step = [&](std::int32_t x, std::int32_t y) {
    r.x = x;
    r.y = y;
    g.screen.redraw_menu = false;
    update_character(g, r);
    return g.screen.redraw_menu;
  };
  EXPECT_TRUE(step(800, 0));
  EXPECT_EQ(r.wormhole, 2);
  r.wormhole = 5;  // moved on inside the Wormholes
  EXPECT_FALSE(step(800, 0)) << "standing still";
  EXPECT_EQ(r.wormhole, 5) << "set only on stepping on";
  EXPECT_TRUE(step(800, 1)) << "left beside the entrance";
  EXPECT_FALSE(g.play.on_wormhole_point);
  EXPECT_TRUE(step(800, 0));
  EXPECT_FALSE(step(801, 0)) << "off the multiples of 400 the menu is left alone";
  EXPECT_FALSE(g.play.on_wormhole_point);
}

// ---------------------------------------------------------------- limits

TEST_F(UpdateCharacterLimits, CapsQuicksilverManaAndCharmsByLevel) {
  // At level 10, quicksilver 120 is held at 99, mana 10,000 at 5,150 and charms 30 at 20.
  CharacterRecord r = character(10, 2);
  r.quicksilver = 120;
  r.mana = 10'000;
  r.charms = 30;
  update_character(g, r);
  EXPECT_EQ(r.quicksilver, 99);
  EXPECT_EQ(r.mana, 5'150u);
  EXPECT_EQ(r.charms, 20);
}

TEST_F(UpdateCharacterLimits, EnergyStaysWithinMaximumAndShield) {
  // Energy is held at max_energy plus shield, 40 + 5 = 45, and ring kind 3 fills it to that. The
  // shield is cut so that max_energy plus shield stays at 999,999,999, and to 0 when max_energy
  // alone passes that.
  struct Case {
    const char* what;
    int ring;
    std::int32_t energy, max_energy;
    std::uint32_t shield;
    std::int32_t energy_after;
    std::uint32_t shield_after;
  } cases[] = {
      {"over the top", 0, 50, 40, 5, 45, 5},
      {"below it", 0, 30, 40, 5, 30, 5},
      {"a ring fills it", 3, 10, 40, 5, 45, 5},
      {"shield cut", 0, 10, 600'000'000, 500'000'000, 10, 399'999'999},
      {"shield not below nothing", 0, 10, 1'500'000'000, 7, 10, 0},
      // A wounded character is not healed by the limit.
      {"negative energy stays", 0, -5, 40, 5, -5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterRecord r = character(1, 2);
    r.ring_type = static_cast<std::int16_t>(c.ring);
    r.energy = c.energy;
    r.max_energy = c.max_energy;
    r.shield = c.shield;
    update_character(g, r);
    EXPECT_EQ(r.energy, c.energy_after);
    EXPECT_EQ(r.shield, c.shield_after);
  }
}

// ---------------------------------------------------------------- the ring clock

TEST_F(UpdateCharacterRing, ARunOutRingOfKindOneCursesAndThenKills) {
  CharacterRecord r = character(1, 2);
  r.ring_type = 1;
  r.ring_duration = 0;
  Rng expected = h.rng;
  // The copied generator predicts the one draw. A kind 1 ring at duration 0 becomes kind 5 lasting
  // draw_mod(25) + 10 turns, which is 10 to 34.
  int turns = expected.draw_mod(25) + 10;

  update_character(g, r);
  ASSERT_EQ(r.ring_type, 5);
  ASSERT_EQ(r.ring_duration, turns);
  ASSERT_EQ(h.rng.state(), expected.state());

  // Each further call counts one off. turns - 1 calls bring the duration to 1 with no death, and
  // the next call brings the cursed ring's death.
  for (int i = 1; i < turns; ++i) update_character(g, r);
  EXPECT_TRUE(deaths.empty()) << "still " << r.ring_duration << " turns";
  update_character(g, r);
  EXPECT_EQ(deaths, std::vector<std::string>{"A cursed ring"});
}

TEST_F(UpdateCharacterRing, OtherKindsRunOutTheirOwnWay) {
  struct Case {
    // Kind 2 at 0 is removed, kind 3 at 0 stays, kind 1 with turns left is untouched and kind 5
    // counts down by one. None of them draws from the generator.
    int kind, duration, kind_after, duration_after;
  } cases[] = {
      {2, 0, 0, 0},  // simply gone
      {3, 0, 3, 0},  // never runs out
      {1, 4, 1, 4},  // only a cursed ring counts down here
      {5, 4, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CharacterRecord r = character(1, 2);
    r.ring_type = static_cast<std::int16_t>(c.kind);
    r.ring_duration = static_cast<std::int16_t>(c.duration);
    std::uint32_t rng_before = h.rng.state();
    update_character(g, r);
    EXPECT_EQ(r.ring_type, c.kind_after);
    EXPECT_EQ(r.ring_duration, c.duration_after);
    EXPECT_EQ(h.rng.state(), rng_before);
  }
  EXPECT_TRUE(deaths.empty());

  // Kind 4 curses like kind 1.
  CharacterRecord r = character(1, 2);
  r.ring_type = 4;
  update_character(g, r);
  EXPECT_EQ(r.ring_type, 5);
  EXPECT_GE(r.ring_duration, 10);
  EXPECT_LE(r.ring_duration, 34);
}

// ---------------------------------------------------------------- age

TEST_F(UpdateCharacterAge, PlayingTimeGoesIntoAge) {
  const std::int64_t now = h.clock.epoch_seconds();
  // Age grows by the wall-clock seconds since play_clock, so 120 played gives 220. A play_clock
  // after now adds nothing, the sum stops at the top, and the lowest play_clock saturates too.
  // Each call then sets play_clock to now.
  struct Case {
    const char* what;
    std::uint32_t age;
    std::int64_t play_clock;
    std::uint32_t age_after;
  } cases[] = {
      {"two minutes played", 100, now - 120, 220},
      {"clock set back", 100, now + 500, 100},
      {"saturates", kU32Max - 10, now - 1000, kU32Max},
      {"never set", 0, std::numeric_limits<std::int64_t>::min(), kU32Max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterRecord r = character(1, 2);
    r.degenerations = 32767;  // no ageing in the way
    r.age = c.age;
    g.play.play_clock = c.play_clock;
    g.play.play_monotonic_ms = PlayState::kUnknownMonotonic;
    update_character(g, r);
    EXPECT_EQ(r.age, c.age_after);
    EXPECT_EQ(g.play.play_clock, now);
  }
}

// The monotonic clock tells the time that really passed: a clock set
// between two counts, forward or back, adds just that.
TEST_F(UpdateCharacterAge, AClockSetAddsOnlyTheTimeReallyPlayed) {
  struct Case {
    const char* what;
    std::int64_t wall_step_s;
    std::uint32_t age_after;
  } cases[] = {{"left alone", 0, 130}, {"set forward a day", 86'400, 130}, {"set back an hour", -3600, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterRecord r = character(1, 2);
    r.degenerations = 32767;
    r.age = 100;
    g.play.play_clock = h.clock.epoch_seconds();
    g.play.play_monotonic_ms = h.clock.monotonic_ms();
    h.clock.advance_ms(30'000);
    // The monotonic clock moves 30 s, then the wall clock is moved by the step. Age rises by 30 in
    // every case, and play_monotonic_ms is brought up to the current reading.
    h.clock.set_ms(h.clock.now_ms() + c.wall_step_s * 1000);
    update_character(g, r);
    EXPECT_EQ(r.age, c.age_after);
    EXPECT_EQ(g.play.play_monotonic_ms, h.clock.monotonic_ms());
  }
}

TEST_F(UpdateCharacterAge, DegeneratesOnceEvery5000Seconds) {
  CharacterRecord r = character(1, 2);
  r.age = 5001;
  r.quickness = 30;
  r.strength = 100;
  r.brains = 100;
  r.magic_level = 100;
  r.max_energy = r.energy = 100;

  // A step comes when age is past degenerations × 5000. At 5001 one step brings the count to 2 and
  // takes 1 quickness, 3 strength, 5 brains, 3 magic_level and 5 max_energy from these values.
  update_character(g, r);
  EXPECT_EQ(r.degenerations, 2);
  EXPECT_EQ(r.quickness, 29);
  EXPECT_EQ(r.strength, 97);
  EXPECT_EQ(r.brains, 95u);
  EXPECT_EQ(r.magic_level, 97u);
  EXPECT_EQ(r.max_energy, 95);

  update_character(g, r);
  EXPECT_EQ(r.degenerations, 2) << "one step per call";
  // 4,999 s more makes age 10,000, equal to 2 × 5,000 and not past it. One more second makes
  // 10,001 and brings the third step.
  h.clock.advance_ms(4999'000);
  update_character(g, r);
  EXPECT_EQ(r.degenerations, 2) << "age 10000 is not yet past 2 × 5000";
  h.clock.advance_ms(1'000);
  update_character(g, r);
  EXPECT_EQ(r.degenerations, 3);
}

TEST_F(UpdateCharacterAge, DegenerationCountsWithoutOverflow) {
  // 7 × 5,000 = 35,000 does not fit 16 bits, so the product must be formed wider: 35,000 is not
  // past it, but 35,001 is. At 32767 degenerations no step comes even at the top age, and
  // quickness 23 is not lowered.
  struct Case {
    std::int16_t degenerations;
    std::uint32_t age;
    std::int16_t after;
    int quickness_after;
  } cases[] = {
      {7, 35'000, 7, 23},  // 7 × 5000 does not fit 16 bits
      {7, 35'001, 8, 23},  // quickness stops at 23
      {32767, kU32Max, 32767, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degenerations << " × 5000 against " << c.age);
    CharacterRecord r = character(1, 2);
    r.degenerations = c.degenerations;
    r.age = c.age;
    r.quickness = 23;
    update_character(g, r);
    EXPECT_EQ(r.degenerations, c.after);
    EXPECT_EQ(r.quickness, c.quickness_after);
  }
}

}  // namespace
}  // namespace tav::test

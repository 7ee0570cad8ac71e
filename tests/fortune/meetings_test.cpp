// Chance meetings at a quiet turn start: each meeting of the draw, the
// conditions under which a meeting does nothing at all, the physician's
// judgement of an offer, and the toll of poison with its energy floor.
// Each case arranges the generator so that its draws give what the case
// needs, and checks that exactly those draws were taken.
#include "fortune/meetings.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/gold_pool.h"
#include "support/rule_scene.h"

namespace tav::test {
namespace {

// Full purses stay at this value: with gold three below it, a find that gives the finder 49 leaves
// the gold at exactly this maximum rather than wrapping.
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// Holy water held at this maximum is left there when more is found, so the record shows no change.
constexpr std::uint16_t kU16Max = std::numeric_limits<std::uint16_t>::max();

// A draw of 300 that meets nothing.
constexpr Draw kQuiet = is(300, 0);

// A character in mid-career, near the centre, with some gold.
CharacterRecord wanderer() {
  // Gold 100 lets the physician take a 60 offer (leaving 40) and turn down 101; shield 10 becomes
  // 12 when the guru rewards.
  CharacterRecord r = make_character("WANDERER", 20, 2);
  r.status = kStatusInGame;
  r.max_energy = 1000;
  // Energy 500 of 1000 sits above the floor of 90, so a quiet turn without poison leaves it alone.
  r.energy = 500;
  r.shield = 10;
  r.gold = 100;
  r.x = 40;
  r.y = -30;
  return r;
}

// One turn start's meetings.
struct Scene : RuleScene {
  // Every Scene starts from a fresh wanderer, so no case sees another's changes.
  CharacterRecord r = wanderer();

  // The draws go first to the meeting draw out of 300, then to any draws that meeting takes; keys
  // answer its prompts and default to none for meetings that ask nothing.
  void meet(const std::vector<Draw>& draws, std::string_view keys = "") {
    play(draws, keys, [&] { chance_meetings(h.game, r); });
  }
};

// For the gold finds, the second draw out of 50 plus 6 is the amount found: 49 gives 55, 0 gives
// 6, 10 gives 16.
TEST(ChanceMeetings, EachMeeting) {
  struct Case {
    const char* what;
    std::vector<Draw> draws;
    const char* keys;
    // Either hook may be null for prepare; expect is applied to a copy of the prepared record, so
    // any field it does not set must come out unchanged.
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
    // Rows 4 and 5 of the local screen hold the meeting's message; row 5 is empty for one-line
    // messages.
    const char* row4;
    const char* row5;
    // Only regaining sight marks the record changed among these cases.
    bool record_changed = false;
  } cases[] = {
      {"the physician takes a fair offer", {is(300, 1), any}, "60\r",
       [](CharacterRecord& r) { r.poison = 2; },
       [](CharacterRecord& r) { r.poison = 1; r.gold = 40; },
       "You've found a physician!  How much will you offer to be cured? 60", "He accepted."},
      {"an offer above the gold makes it worse", {is(300, 101)}, "101\r",
       [](CharacterRecord& r) { r.poison = 2; },
       [](CharacterRecord& r) { r.poison = 3; },
       "You've found a physician!  How much will you offer to be cured? 101", "He was not amused, and made you worse."},
      {"so does a negative offer", {is(300, 11)}, "-5\r",
       [](CharacterRecord& r) { r.poison = 2; },
       [](CharacterRecord& r) { r.poison = 3; },
       "You've found a physician!  How much will you offer to be cured? -5", "He was not amused, and made you worse."},
      {"an offer of 0 changes nothing", {is(300, 201)}, "0\r",
       [](CharacterRecord& r) { r.poison = 2; }, [](CharacterRecord&) {},
       "You've found a physician!  How much will you offer to be cured? 0", ""},
      {"nor does no answer", {is(300, 201)}, "\r",
       [](CharacterRecord& r) { r.poison = 2; }, [](CharacterRecord&) {},
       "You've found a physician!  How much will you offer to be cured?", ""},
      {"55 gold pieces: 49 to the finder", {is(300, 4), is(50, 49)}, "Y", nullptr,
       [](CharacterRecord& r) { r.gold = 149; }, "You've found 55 gold pieces, want them?", ""},
      {"6 gold pieces: 5 to the finder", {is(300, 50), is(50, 0)}, "y", nullptr,
       [](CharacterRecord& r) { r.gold = 105; }, "You've found 6 gold pieces, want them?", ""},
      {"gold left lying", {is(300, 250), is(50, 10)}, "N", nullptr, [](CharacterRecord&) {},
       "You've found 16 gold pieces, want them?", ""},
      {"a full purse stays full", {is(300, 4), is(50, 49)}, "Y",
       [](CharacterRecord& r) { r.gold = kU32Max - 3; }, [](CharacterRecord& r) { r.gold = kU32Max; },
       "You've found 55 gold pieces, want them?", ""},
      {"the holy orb", {is(300, 5)}, "", [](CharacterRecord& r) { r.sin = 1.5f; },
       [](CharacterRecord& r) { r.sin = 1.25f; }, "You've found a Holy Orb!", ""},
      {"holy water", {is(300, 107)}, "", nullptr, [](CharacterRecord& r) { r.holy_water = 1; },
       "You've found some holy water.", ""},
      {"holy water stops at the top", {is(300, 207)}, "", [](CharacterRecord& r) { r.holy_water = kU16Max; },
       [](CharacterRecord&) {}, "You've found some holy water.", ""},
      {"the guru disgusted", {is(300, 8), is(100, 99)}, "", [](CharacterRecord& r) { r.sin = 2; },
       [](CharacterRecord&) {}, "You've met a Guru...You disgusted him with your sins!", ""},
      {"the guru cures", {is(300, 58), is(100, 99)}, "", [](CharacterRecord& r) { r.poison = 7; },
       [](CharacterRecord& r) { r.poison = 0; }, "You've met a Guru...He looked kindly upon you, and cured you.", ""},
      {"the guru rewards", {is(300, 158), is(100, 99)}, "", nullptr,
       [](CharacterRecord& r) { r.mana = 50; r.shield = 12; },
       "You've met a Guru...He rewarded you for your virtue by giving you 50 mana and",
       "                    adding 2 to your shields."},
      {"sight regained", {is(300, 220)}, "", [](CharacterRecord& r) { r.blind = true; },
       [](CharacterRecord& r) { r.blind = false; }, "You've regained your sight!", "", true},
      {"a gem beyond circle 10", {is(300, 25)}, "", [](CharacterRecord& r) { r.x = 1250; },
       [](CharacterRecord& r) { r.gems = 1; }, "You've found a gem!", ""},
      {"an amulet", {is(300, 109)}, "", nullptr, [](CharacterRecord& r) { r.amulets = 1; },
       "You've found an amulet.", ""},
      {"the plague", {is(300, 299)}, "", nullptr, [](CharacterRecord& r) { r.poison = 1; },
       "You've been hit with a plague!", ""},
  };
  // Each case runs on its own Scene; differences names every field that differs from the expected
  // record, and an empty result means only the expected fields moved.
  for (const Case& c : cases) {
    Scene s;
    if (c.prepare) c.prepare(s.r);
    CharacterRecord want = s.r;
    c.expect(want);
    s.meet(c.draws, c.keys);
    EXPECT_EQ(differences(s.r, want), "") << c.what;
    auto screen = s.h.local_screen();
    EXPECT_EQ(screen->row(4), c.row4) << c.what;
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    // Every meeting that happens sets message_shown, even when the offer changes nothing.
    EXPECT_TRUE(s.h.game.screen.message_shown) << c.what;
    EXPECT_EQ(s.h.game.play.record_changed, c.record_changed) << c.what;
  }
}

TEST(ChanceMeetings, TheGuruShowsTheNewEnergyBesideTheShields) {
  Scene s;
  // The draw of 8 selects the guru and 0 is its draw out of 100; row 1 from column 29 holds the
  // energy field.
  s.meet({is(300, 8), is(100, 0)});
  auto screen = s.h.local_screen();
  EXPECT_EQ(screen->row(1).substr(29), "      500") << screen->dump();
}

TEST(ChanceMeetings, GoldGivesTheGoldPoolATenth) {
  struct Case {
    // The find is drawn + 6 and the pool takes a tenth of it, truncated: 49 gives 55 and 5, 4
    // gives 10 and 1, 3 gives 9 and 0.
    int drawn;  // R mod 50: the find is 6 more
    std::int32_t pool;
  } cases[] = {{49, 5}, {0, 0}, {3, 0}, {4, 1}};
  for (const Case& c : cases) {
    Scene s;
    s.meet({is(300, 4), is(50, c.drawn)}, "Y");
    EXPECT_EQ(collect_gold_pool(s.h.game), c.pool) << c.drawn;
  }
  // Refusing the gold adds nothing to the pool and writes nothing to the error log.
  Scene refused;
  refused.meet({is(300, 4), is(50, 49)}, "N");
  EXPECT_EQ(collect_gold_pool(refused.h.game), 0);
  EXPECT_EQ(refused.h.error_log(), "");
}

// The physician turns an offer down when half the percent roll exceeds
// (offer + 1) ÷ gold; half the gold or more is always taken.
TEST(ChanceMeetings, ThePhysicianJudgesTheOffer) {
  struct Case {
    std::uint32_t gold;
    const char* offer;
    int roll;
    bool accepted;
  } cases[] = {
      {1000, "1", 0, true},      // 0 ≤ 2/1000
      {1000, "1", 1, false},     // 0.005 > 0.002
      {1000, "9", 2, true},      // 0.01 ≤ 0.01
      {1000, "9", 3, false},     // 0.015 > 0.01
      {1000, "499", 99, true},   // 0.495 ≤ 0.5
      {1, "1", 99, true},        // all the gold
      {1000, "9.9", 3, false},   // a typed fraction is cut to 9
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.gold = c.gold;
    s.r.poison = 1;
    // The draw of 1 selects the physician; the following draw out of 100 is the percent roll that
    // judges the offer.
    s.meet({is(300, 1), is(100, c.roll)}, std::string(c.offer) + "\r");
    const std::string why = std::string(c.offer) + " of " + std::to_string(c.gold) + ", roll " + std::to_string(c.roll);
    EXPECT_EQ(s.h.local_screen()->row(5), c.accepted ? "He accepted." : "Sorry, he wasn't interested.") << why;
    EXPECT_EQ(s.r.poison, c.accepted ? 0.0f : 1.0f) << why;
    // The gold falls by the offer as typed, taken as an unsigned integer by stoul, so "9.9" costs
    // 9; a refused offer costs nothing.
    EXPECT_EQ(s.r.gold, c.accepted ? c.gold - static_cast<std::uint32_t>(std::stoul(c.offer)) : c.gold) << why;
  }
}

// A meeting whose condition fails does nothing at all: no message, and
// neither the toll of poison nor the energy floor.
TEST(ChanceMeetings, AMeetingThatCannotHappenDoesNothing) {
  // m is the meeting draw out of 300 that would select the meeting whose condition the prepare
  // hook then defeats.
  struct Case {
    const char* what;
    int m;
    void (*prepare)(CharacterRecord&);
  } cases[] = {
      {"the physician shuns the cloaked", 1, [](CharacterRecord& r) { r.status = kStatusCloaked; }},
      {"and the penniless", 11, [](CharacterRecord& r) { r.gold = 0; }},
      {"and the healthy", 101, [](CharacterRecord& r) { r.poison = 0; }},
      {"no holy orb with sin 1", 55, [](CharacterRecord& r) { r.sin = 1.0f; }},
      {"the guru shuns the cloaked", 158, [](CharacterRecord& r) { r.status = kStatusCloaked; }},
      {"no sight to regain", 10, nullptr},
      {"no gem within circle 10", 25, [](CharacterRecord& r) { r.x = 1249; }},
      {"a healed character is immune to the plague", 299, [](CharacterRecord& r) { r.poison = -0.5f; }},
  };
  for (const Case& c : cases) {
    Scene s;
    // Poison 9 would take a toll and energy 50 is below the floor, so any processing after a
    // failed meeting would show up in the compared record.
    s.r.poison = 9;
    s.r.energy = 50;  // a toll, or the floor of 90, would show
    if (c.prepare) c.prepare(s.r);
    CharacterRecord before = s.r;
    s.meet({is(300, c.m)});
    EXPECT_EQ(differences(s.r, before), "") << c.what;
    EXPECT_FALSE(s.h.game.screen.message_shown) << c.what;
    EXPECT_EQ(s.h.local_screen()->row(4), "") << c.what;
  }
}

// The toll is max_energy × poison ÷ 45, at most nine tenths of max_energy and truncated, then
// energy is kept at no less than max_energy ÷ 11; for example 900 with poison 60 gives 1200,
// capped at 810, leaving 40, raised to 81.
TEST(ChanceMeetings, AQuietTurnTakesThePoisonsTollAndKeepsTheFloor) {
  struct Case {
    std::int32_t max_energy, energy;
    float poison;
    std::int32_t after;
  } cases[] = {
      {1100, 50, 0, 100},       // the floor: 1100 / 11
      {1100, 100, 0, 100},
      {900, 900, 9, 720},       // 900 × 9 / 45
      {900, 900, 45, 90},       // at most nine tenths: 810
      {900, 850, 60, 81},       // 40, raised to the floor
      {900, 900, -2, 900},      // healed beyond cure: no toll
      {1000, 500, 0.5f, 489},   // 11.1 truncated
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.max_energy = c.max_energy;
    s.r.energy = c.energy;
    s.r.poison = c.poison;
    CharacterRecord want = s.r;
    want.energy = c.after;
    // kQuiet's draw meets nothing, so only the toll and the floor can change the record.
    s.meet({kQuiet});
    EXPECT_EQ(differences(s.r, want), "") << c.max_energy << " " << c.energy << " " << c.poison;
    EXPECT_FALSE(s.h.game.screen.message_shown);
    auto screen = s.h.local_screen();
    // All 24 rows must stay blank: a quiet turn neither prints nor leaves anything on screen.
    for (int row = 0; row < 24; ++row) EXPECT_EQ(screen->row(row), "") << "a quiet turn shows nothing";
  }
}

TEST(ChanceMeetings, AStandingMessageIsBlankedFirst) {
  Scene s;
  s.h.game.door.print_at(4, 0, "An old message");
  s.h.game.door.print_at(5, 0, "and its second line");
  s.h.game.screen.message_shown = true;
  // Any meeting draw from 26 to 49 shows no message for this character, so the old lines are
  // blanked and nothing replaces them.
  s.meet({within(300, 26, 49)});
  auto screen = s.h.local_screen();
  EXPECT_EQ(screen->row(4), "");
  EXPECT_EQ(screen->row(5), "");
  // The flag is cleared along with the rows, so a later meeting has no stale message to blank.
  EXPECT_FALSE(s.h.game.screen.message_shown);
}

}  // namespace
}  // namespace tav::test

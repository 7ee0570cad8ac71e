// The ranks: the throne of the Lord's Chamber, the Holy Grail for each rank,
// and the Valar's post passing to a newcomer.
#include "powers/ranks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "powers/effects.h"
#include "powers_fixture.h"
#include "support/draws.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// A type 2 adventurer holding one crown, in play: the one who can claim the throne.
CharacterRecord crowned(int type = 2) {
  CharacterRecord c = make_character("WALKER", 20, type);
  c.crowns = 1;
  c.status = kStatusInGame;
  return c;
}

// A king (type 14) with 2 crowns and 777 gold at the given point, out of the game unless a status
// is given. Tests compare his whole record to see exactly what a deposition changes.
CharacterRecord king_at(int x, int y, std::int16_t status = kStatusOff) {
  CharacterRecord k = make_character("OLDKING", 40, 14);
  k.x = x;
  k.y = y;
  k.crowns = 2;
  k.gold = 777;
  k.status = status;
  return k;
}

// With no king on file, the crown is spent for type 12 and the record is saved at once. Every void
// slot, active or not, is removed, leaving only the Grail in slot 0 where it was.
TEST(Throne, WithNoKingOnFileACrownedAdventurerIsCrownedAndTheVoidsAreWipedOut) {
  Scene s(crowned(), {make_character("BYSTANDER", 5, 3)});
  const VoidRecord grail{1, 4000, 5000};
  s.put_voids({grail, {1, 1, 1}, {0, 2, 2}, {1, 3, 3}});
  claim_throne(s.g, s.me());
  EXPECT_EQ(s.me().type, 12);
  EXPECT_EQ(s.me().crowns, 0);
  EXPECT_EQ(s.on_file(0).type, 12) << "saved at once";
  EXPECT_EQ(s.screen()->row(4), "You have become king!");
  EXPECT_EQ(read_bytes(s.h.data("MESS")), "All hail the new king, WALKER!");
  EXPECT_EQ(s.voids(), std::vector<VoidRecord>{grail}) << "the Grail alone, in place";
}

// The throne is kept if the king sits on it at (0, 0), or if he plays, as others_play reports,
// even when his status still says off. Each refusal puts the claimant at (9, 9) with his crown and
// type. The king's record is unchanged.
TEST(Throne, TheKingKeepsItOnHisThroneOrInTheGame) {
  struct Case {
    const char* what;
    CharacterRecord king;
    bool plays;
    const char* told;
  } cases[] = {
      {"on his throne, out of the game", king_at(0, 0), false,
       "The king is on his throne, so you cannot steal it right now!"},
      {"away, in the game", king_at(300, 20, kStatusInGame), true,
       "The king is playing, so you cannot steal his throne."},
      {"away, in the game before his status is written", king_at(300, 20), true,
       "The king is playing, so you cannot steal his throne."},
  };
  for (const Case& c : cases) {
    Scene s(crowned(), {c.king});
    if (c.plays) s.h.others_play({1});
    claim_throne(s.g, s.me());
    EXPECT_EQ(s.screen()->row(4), c.told) << c.what;
    EXPECT_EQ(s.me().x, 9) << c.what;
    EXPECT_EQ(s.me().y, 9) << c.what;
    EXPECT_EQ(s.me().crowns, 1) << c.what;
    EXPECT_EQ(s.me().type, 2) << c.what;
    EXPECT_EQ(s.on_file(1), c.king) << c.what;
  }
}

// A king who is away and not playing is deposed whatever stale status his record shows. Only his
// type becomes 4 and his crowns drop from 2 to 1. He is found in slot 2, past another character.
TEST(Throne, AKingAwayAndOutOfTheGameIsDeposedOfRankAndACrownOnly) {
  for (std::int16_t stale_status : {kStatusOff, kStatusInGame}) {
    Scene s(crowned(), {make_character("PEASANT", 3, 1), king_at(300, 20, stale_status)});
    claim_throne(s.g, s.me());
    CharacterRecord deposed = king_at(300, 20, stale_status);
    deposed.type = 4;
    deposed.crowns = 1;
    EXPECT_EQ(s.on_file(2), deposed) << "status " << stale_status;
    EXPECT_EQ(s.me().type, 12);
    EXPECT_EQ(s.screen()->row(4), "You have become king!");
  }
}

// Kings, Council, Ex-Valar and Valar keep their crown and type, and the voids stay as they were.
TEST(Throne, OnlyAnAdventurerClaimsIt) {
  for (int type : {12, 22, 90, 99}) {
    Scene s(crowned(type));
    claim_throne(s.g, s.me());
    EXPECT_EQ(s.me().type, type);
    EXPECT_EQ(s.me().crowns, 1);
    EXPECT_EQ(s.voids().size(), 1u);
  }
}

// A directory named MESS makes the announcement fail to write. The failure is logged with the
// path, and the crowning and the clearing of the voids still happen.
TEST(Throne, AnAnnouncementThatCannotBeWrittenIsLoggedAndTheCoronationGoesOn) {
  Scene s(crowned());
  fs::create_directory(s.h.data("MESS"));
  s.put_voids({kFarGrail, {1, 1, 1}});
  claim_throne(s.g, s.me());
  EXPECT_EQ(s.me().type, 12);
  EXPECT_EQ(s.voids().size(), 1u);
  EXPECT_NE(s.h.error_log().find("Could not write the message file " + s.h.data("MESS")), std::string::npos);
}

// ---------------------------------------------------------------- the Grail

bool on_the_grid(const VoidRecord& v) {
  // The Grail's new place must be active and on the 1000-step grid, from -1000000 to 999000 on
  // each axis.
  return v.active == 1 && v.x % 1000 == 0 && v.y % 1000 == 0 && v.x >= -1000000 && v.x <= 999000 &&
         v.y >= -1000000 && v.y <= 999000;
}

// The Grail is found through the turn start. Each rank's message is read from its own row. In
// every case the Grail must end up at a new grid point, never at (2000, -3000).
TEST(Grail, WhatItDoesForEachRankAndThatItMovesEveryTime) {
  struct Case {
    const char* what;
    int type;
    float sin;
    int row;
    const char* told;
  } cases[] = {
      {"an adventurer", 5, 0.5f, 5, "However, you are not experienced enough to behold it."},
      {"a king", 13, 0.5f, 5, "However, you are not experienced enough to behold it."},
      {"the Valar", 99, 0.5f, 4, "You have made it to the position of Valar once already."},
      {"an Ex-Valar", 90, 0.5f, 5, "The Grail is of no more use to you now."},
      {"a sinless Council member", 23, 0.0f, 5, "You made it to position of Valar!"},
      {"a sinful Council member", 23, 0.5f, 5, "You blew this one!"},
  };
  for (const Case& c : cases) {
    CharacterRecord me = make_character("SEEKER", 1200, c.type);
    me.sin = c.sin;
    me.mana = 10;
    me.x = 2000;
    me.y = -3000;
    me.energy = me.max_energy = 500;
    Scene s(me);
    s.put_voids({{1, 2000, -3000}});
    receive_effects(s.g, s.me());  // the turn start finds it
    auto shown = s.screen();
    EXPECT_EQ(shown->row(c.row), c.told) << c.what << "\n" << shown->dump();
    const VoidRecord moved = s.voids().at(0);
    EXPECT_TRUE(on_the_grid(moved) && !(moved == VoidRecord{1, 2000, -3000})) << c.what;
  }
}

// The finder moves the Grail under its record's lock before beholding it: a
// second finder who saw it at the same point finds it gone, and nothing
// happens to him (no draw, no pause).
TEST(Grail, OnlyOneOfTwoFindersAtTheSamePointTakesIt) {
  // new_grail_place is called once to learn where the first two draws put the Grail. The generator
  // is then reset, and drawn is advanced by those same two draws.
  CharacterRecord me = make_character("SEEKER", 30, 5);
  me.x = 2000;
  me.y = -3000;
  me.sin = 0.5f;
  Scene s(me);
  s.put_voids({{1, 2000, -3000}});
  const VoidRecord seen = s.voids().at(0);
  Rng before = s.rng_now();
  Rng drawn = before;
  const VoidRecord place = new_grail_place(s.g);
  s.h.rng = before;
  drawn.draw();
  drawn.draw();
  // The first move_grail finds the Grail where seen says and moves it. The second holds the same
  // stale view, finds it gone, returns false and does not draw.
  ASSERT_TRUE(move_grail(s.g, seen, [&] { return new_grail_place(s.g); }));
  EXPECT_EQ(s.voids().at(0), place) << "the place of the first two draws";
  EXPECT_EQ(s.h.rng.state(), drawn.state());
  EXPECT_FALSE(move_grail(s.g, seen, [&] { return new_grail_place(s.g); })) << "gone for the second";
  EXPECT_EQ(s.h.rng.state(), drawn.state()) << "nothing drawn for him";
  // The turn start at the old point finds no Grail, so the seeker's sin is left at 0.5.
  receive_effects(s.g, s.me());
  EXPECT_EQ(s.h.term.local_out.find("Holy Grail"), std::string::npos);
  EXPECT_FLOAT_EQ(s.me().sin, 0.5f);
}

// For an unready adventurer, beholding the Grail takes sin from 0.5 to 0.25 and mana from 10 to
// 1010. The type stays 5.
TEST(Grail, ALessonForTheUnready) {
  CharacterRecord me = make_character("SEEKER", 30, 5);
  me.sin = 0.5f;
  me.mana = 10;
  Scene s(me);
  behold_grail(s.g, s.me());
  EXPECT_FLOAT_EQ(s.me().sin, 0.25f);
  EXPECT_EQ(s.me().mana, 1010u);
  EXPECT_EQ(s.me().type, 5);
}

// For an unworthy Council member, position becomes (1, 1), level, experience and quickness become
// 0, and energy, max_energy, strength, mana and brains become 1. The type stays 23.
TEST(Grail, TheUnworthyCouncilMemberIsReducedToNothing) {
  CharacterRecord me = make_character("SEEKER", 1200, 23);
  me.sin = 0.3f;
  me.x = me.y = 7000;
  me.energy = me.max_energy = me.strength = 900;
  me.mana = me.brains = 900;
  me.quickness = 30;
  Scene s(me);
  s.h.rng.seed(seed_for({{100, 0, 59}}));  // (R mod 100) / 200 below 0.3
  behold_grail(s.g, s.me());
  const CharacterRecord& r = s.me();
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.level, 0);
  EXPECT_EQ(r.experience, 0);
  EXPECT_EQ(r.quickness, 0);
  EXPECT_EQ(r.energy, 1);
  EXPECT_EQ(r.max_energy, 1);
  EXPECT_EQ(r.strength, 1);
  EXPECT_EQ(r.mana, 1u);
  EXPECT_EQ(r.brains, 1u);
  EXPECT_EQ(r.type, 23);
}

// Beholding the Grail makes the seeker Valar (type 99), clears the ring type and sets its duration
// to 5. The announcement goes into MESS.
TEST(Grail, TheNewValarBumpsTheOldOneWhateverWaitedForHim) {
  CharacterRecord me = make_character("SEEKER", 1200, 23);
  me.ring_type = 3;
  me.ring_duration = 40;
  CharacterRecord old = make_character("OLDVALAR", 3000, 99);
  old.tampered = kEffectBestowal;
  old.scratch1 = 50;
  Scene s(me, {make_character("OTHER", 9, 1), old});
  s.h.rng.seed(seed_for({{100, 0, 99}, {6, 3, 3}}));
  behold_grail(s.g, s.me());
  EXPECT_EQ(s.me().type, 99);
  EXPECT_EQ(s.me().ring_type, 0);
  EXPECT_EQ(s.me().ring_duration, 5);
  EXPECT_EQ(read_bytes(s.h.data("MESS")), "SEEKER has just taken over as Valar!");
  // The old Valar on file gets only type 24 and tampered set to the bumped code. The bestowal
  // waiting in tampered is replaced, scratch1 keeps 50, and slot 1 is untouched.
  CharacterRecord bumped = old;
  bumped.type = 24;
  bumped.tampered = kEffectBumped;
  EXPECT_EQ(s.on_file(2), bumped) << "type and code 11 only";
  EXPECT_EQ(s.on_file(1), make_character("OTHER", 9, 1));
}

// Gold becomes gems only when gem_value is positive and the effective quickness is negative: 25000
// / 1000 adds 25 gems to the 4, and gold becomes 0. The type is reset to 22 so that a second trial
// runs in the same game. A bad gem_value must be logged once, not twice.
TEST(Grail, AnOverburdenedValarTurnsGoldIntoGemsWhenTheGemValueCanDivide) {
  struct Case {
    std::int32_t gem_value;
    std::int32_t quickness;
    std::uint32_t gold, gems;
  } cases[] = {
      {1000, -1, 0, 25 + 4},
      {1000, 0, 25000, 4},
      {0, -1, 25000, 4},
      {-5, -1, 25000, 4},
  };
  for (const Case& c : cases) {
    CharacterRecord me = make_character("SEEKER", 1200, 22);
    me.gold = 25000;
    me.gems = 4;
    Scene s(me);
    s.g.call.config.gem_value = c.gem_value;
    s.g.play.effective_quickness = c.quickness;
    behold_grail(s.g, s.me());
    s.me().type = 22;  // a second trial in the same call
    behold_grail(s.g, s.me());
    EXPECT_EQ(s.me().gold, c.gold) << c.gem_value << " " << c.quickness;
    EXPECT_EQ(s.me().gems, c.gems) << c.gem_value << " " << c.quickness;
    const std::string log = s.h.error_log();
    const bool logged = log.find("gem_value") != std::string::npos;
    EXPECT_EQ(logged, c.gem_value <= 0 && c.quickness < 0) << log;
    EXPECT_EQ(log.find("gem_value"), log.rfind("gem_value")) << "logged once";
  }
}

}  // namespace
}  // namespace tav::test

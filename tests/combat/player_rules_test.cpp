// The rules of the fight between players that stand on their own: what a
// record shows, who moves first, the blows and the spoils.
#include "combat/player_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combat/battle.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

constexpr int kOwn = 4;    // the slot of the side that reads
constexpr int kOther = 9;  // a third character's slot

// An opponent's record as it stands in the file during a fight with kOwn.
CharacterRecord fighting(std::int16_t state, std::int16_t turn = 1, double damage = 0, std::int64_t actions = 0,
                         int against = kOwn) {
  // make_character supplies the base record, and only the fight fields below are laid on top, so
  // each case differs from a plain level-5 orc just where its arguments say.
  CharacterRecord r = make_character("ORC", 5);
  r.status = kStatusInBattle;
  r.battle_state = state;
  // While a fight lasts, the turn counter rides in the tampered field, which is why the cut-off
  // test below insists it is zeroed when the fight ends.
  r.tampered = turn;
  r.scratch1 = damage;
  // scratch2 holds the tag that names the opponent and counts its actions, and scratch1 holds the
  // running total of damage dealt.
  r.scratch2 = fight_tag(against, actions);
  return r;
}

// The cases fit a tag of actions × 1000 + opponent + 1. Slot 4 with 3 actions gives 3000 + 5 =
// 3005, and slot 0 with no actions gives 1, so a tag of 0 never names slot 0.
TEST(FightTag, NamesTheOpponentAndCountsTheActions) {
  struct Case {
    int opponent;
    std::int64_t actions;
    double tag;
  } cases[] = {{0, 0, 1}, {4, 3, 3005}, {179, 1234, 1234180}};
  for (const auto& c : cases) {
    EXPECT_EQ(fight_tag(c.opponent, c.actions), c.tag);
    EXPECT_EQ(tagged_opponent(c.tag), c.opponent);
    EXPECT_EQ(tagged_actions(c.tag), c.actions);
  }
  // Nobody: no fight, or a value no fight writes.
  for (double none : {0.0, -3.0, 0.5, std::nan("")}) {
    // Zero, negative, fractional and NaN tags all decode to no opponent (-1) and no actions, so a
    // value no fight wrote never reads as a fight.
    EXPECT_EQ(tagged_opponent(none), -1) << none;
    EXPECT_EQ(tagged_actions(none), 0) << none;
  }
}

// Engaged needs a record whose tag names kOwn. A record in battle whose tag names nobody or
// another slot is Busy, an off or unplayed one is Absent, and a record merely in the game is None.
TEST(Engagement, OnlyAPairEngagesAndOnlyCharactersInPlay) {
  CharacterRecord idle = make_character("ORC", 5);
  idle.status = kStatusInGame;
  CharacterRecord off = idle;
  off.status = kStatusOff;
  CharacterRecord monster = idle;
  monster.status = kStatusInBattle;
  struct Case {
    const char* what;
    CharacterRecord opponent;
    bool present;
    Reply reply;
  } cases[] = {
      {"not answered yet", idle, true, Reply::None},
      {"answered", fighting(fight::kEngaged), true, Reply::Engaged},
      {"answered and acted at once", fighting(fight::kTriedLuckout, 2, 0, 1), true, Reply::Engaged},
      {"fighting a monster", monster, true, Reply::Busy},
      {"engaged with a third", fighting(fight::kEngaged, 1, 0, 0, kOther), true, Reply::Busy},
      {"a third's fight still in its record", fighting(fight::kRanAway, 3, 0, 2, kOther), true, Reply::Busy},
      {"off", off, true, Reply::Absent},
      {"a stale status: nobody plays it", idle, false, Reply::Absent},
      {"a stale fight: nobody plays it", fighting(fight::kEngaged), false, Reply::Absent},
  };
  // The present flag outranks the record: the last two cases carry the records of a None case and
  // an Engaged case, yet both answer Absent.
  for (const auto& c : cases) EXPECT_EQ(engagement_reply(c.opponent, kOwn, c.present), c.reply) << c.what;
}

TEST(Watching, DamageAndActionsTravelApartSoNoBlowIsLost) {
  // The known damage 10, turn 2 and action count 3 match the first case's record, so each later
  // case shows how a single change in the file is read.
  const Known known{10, 2, 3};
  struct Case {
    const char* what;
    CharacterRecord opponent;
    bool present;
    Seen::Kind kind;
    std::int64_t damage;
    bool turn_passed;
  } cases[] = {
      {"nothing new", fighting(fight::kEngaged, 2, 10, 3), true, Seen::Nothing, 0, false},
      {"a hit, keeping the turn", fighting(fight::kEngaged, 2, 25, 4), true, Seen::Acted, 15, false},
      {"a hit, then a failed run", fighting(fight::kTriedToRun, 2, 25, 5), true, Seen::Acted, 15, false},
      {"a failed run alone", fighting(fight::kTriedToRun, 2, 10, 4), true, Seen::Acted, 0, false},
      {"a failed luckout, turn handed over", fighting(fight::kTriedLuckout, 3, 10, 4), true, Seen::Acted, 0, true},
      {"a force field", fighting(fight::kForceField, 3, 10, 4), true, Seen::Acted, 0, true},
      {"ran away", fighting(fight::kRanAway, 2, 10, 4), true, Seen::Acted, 0, false},
      {"the kill", fighting(fight::kKilledOther, 2, 81, 4), true, Seen::Acted, 71, false},
      {"the kill of a side gone since", fighting(fight::kKilledOther, 2, 81, 4), false, Seen::Acted, 71, false},
      {"parted", fighting(fight::kIdle, 0, 0, 0), true, Seen::Gone, 0, false},
      {"fights someone else", fighting(fight::kEngaged, 2, 10, 3, kOther), true, Seen::Gone, 0, false},
      {"its copy died", fighting(fight::kEngaged, 2, 10, 3), false, Seen::Gone, 0, false},
      {"a new fight with us", fighting(fight::kEngaged, 1, 0, 0), true, Seen::Gone, 0, false},
      {"slain in its own record", fighting(fight::kSlain, 2, 10, 3), true, Seen::Gone, 0, false},
  };
  // Damage is the record's running total minus the known 10, so 25 gives 15 and 81 gives 71. A new
  // action is seen by its count even with no new damage, and turn_passed is set only when the turn
  // moves from 2 to 3.
  for (const auto& c : cases) {
    // A kill is still reported after the killer's process has gone. Any other record whose process
    // is gone, that is idle or slain, names another slot, or whose counts fell below the known
    // ones reads as Gone.
    const Seen seen = watch_opponent(c.opponent, kOwn, c.present, known);
    EXPECT_EQ(seen.kind, c.kind) << c.what;
    EXPECT_EQ(seen.damage, c.damage) << c.what;
    EXPECT_EQ(seen.turn_passed, c.turn_passed) << c.what;
  }
}

TEST(Kill, LandsOnlyOnASideStillInTheFight) {
  struct Case {
    const char* what;
    CharacterRecord loser;
    bool present;
    bool killable;
  } cases[] = {
      {"waiting", fighting(fight::kEngaged), true, true},
      {"after a failed run", fighting(fight::kTriedToRun), true, true},
      {"behind a force field", fighting(fight::kForceField), true, true},
      {"ran away", fighting(fight::kRanAway), true, false},
      {"timed out and parted", fighting(fight::kIdle), true, false},
      {"hung up: its copy is gone", fighting(fight::kEngaged), false, false},
      {"fights another", fighting(fight::kEngaged, 1, 0, 0, kOther), true, false},
      {"has killed us first", fighting(fight::kKilledOther), true, false},
  };
  // can_be_killed holds only while the loser is present, names kOwn and stands engaged, after a
  // failed run or behind a force field. Running away, parting, hanging up, fighting another or
  // having killed us first all refuse the kill.
  for (const auto& c : cases) EXPECT_EQ(can_be_killed(c.loser, kOwn, c.present), c.killable) << c.what;
  // has_killed needs both the kill state and a tag that names kOwn.
  EXPECT_TRUE(has_killed(fighting(fight::kKilledOther), kOwn));
  EXPECT_FALSE(has_killed(fighting(fight::kKilledOther, 1, 0, 0, kOther), kOwn));
  EXPECT_FALSE(has_killed(fighting(fight::kEngaged), kOwn));

  // The threshold is the loser's energy at the engagement.
  EXPECT_FALSE(kills(100, 100));
  EXPECT_TRUE(kills(101, 100));
  EXPECT_TRUE(kills(0, -5));
}

TEST(FirstMove, BothSidesAgreeAndTheLowerLevelIsDoubledFarBelow) {
  struct Side {
    int level, quickness;
    std::uint32_t gold = 0;
  };
  struct Case {
    const char* what;
    Side player, opponent;
    FirstMove::Who who;
    std::int64_t player_quickness, opponent_quickness;
  } cases[] = {
      {"quicker moves first", {5, 20}, {5, 10}, FirstMove::Player, 20, 10},
      {"level 100 against level 10: the lower doubled", {100, 20}, {10, 15}, FirstMove::Opponent, 20, 30},
      {"21 levels apart and below half", {31, 20}, {10, 15}, FirstMove::Opponent, 20, 30},
      {"20 levels apart: no help", {30, 20}, {10, 15}, FirstMove::Player, 20, 15},
      {"21 apart but above half", {50, 20}, {29, 15}, FirstMove::Player, 20, 15},
      {"equal quickness: the higher level", {7, 12}, {6, 12}, FirstMove::Player, 12, 12},
      {"equal in both: nobody", {6, 12}, {6, 12}, FirstMove::Neither, 12, 12},
      {"wealth slows, to at least 1", {1, 20, 9000}, {1, 2}, FirstMove::Opponent, 1, 2},
  };
  for (const auto& c : cases) {
    CharacterRecord a = make_character("A", c.player.level), b = make_character("B", c.opponent.level);
    a.quickness = static_cast<std::uint16_t>(c.player.quickness);
    b.quickness = static_cast<std::uint16_t>(c.opponent.quickness);
    a.gold = c.player.gold;
    b.gold = c.opponent.gold;
    // The lower level's quickness is doubled only when the gap exceeds 20 levels and the lower
    // level is below half the higher: 31 against 10 doubles 15 to 30, but a gap of 20, or 29
    // against 50, does not. Ties go to the higher level, and full ties to nobody.
    const FirstMove m = first_move(a, b);
    EXPECT_EQ(m.who, c.who) << c.what;
    EXPECT_EQ(m.player_quickness, c.player_quickness) << c.what;
    EXPECT_EQ(m.opponent_quickness, c.opponent_quickness) << c.what;
    // The other process, with the roles turned round, comes to the same.
    const FirstMove mirror = first_move(b, a);
    const FirstMove::Who other = c.who == FirstMove::Player     ? FirstMove::Opponent
                                 : c.who == FirstMove::Opponent ? FirstMove::Player
                                                                : FirstMove::Neither;
    EXPECT_EQ(mirror.who, other) << c.what;
    EXPECT_EQ(mirror.player_quickness, c.opponent_quickness) << c.what;
  }
}

TEST(Blows, ForceFieldBlastAndDamageInSixtyFourBits) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Field {
    std::int32_t max_energy;
    std::uint32_t shield;
    std::int32_t strength;
  } fields[] = {{100, 50, 675}, {0, 0, 45}, {kMax, 4'000'000'000u, kMax}};
  for (const auto& f : fields) {
    CharacterRecord r;
    r.max_energy = f.max_energy;
    r.shield = f.shield;
    // The strength is computed wide and then saturated: 100 energy with a shield of 50 gives 675,
    // an empty record still gets 45, and maximum inputs stop at the int32 maximum instead of
    // wrapping.
    EXPECT_EQ(force_field_strength(r), f.strength) << f.max_energy << " + " << f.shield;
  }

  struct Blasting {
    int level;
    std::uint32_t mana, magic;
    double roll;
    std::uint32_t spent;
    std::int32_t hits;
  } blasts[] = {
      {10, 30, 20, 0.5, 30, 122},     // min(50, 30) mana: trunc(1.0 × 20 × 30 × 0.2) + 2
      {10, 900, 20, 0.0, 50, 102},    // 5 × level at most: trunc(0.5 × 20 × 50 × 0.2) + 2
      {3, 0, 50, 0.99, 0, 2},         // no mana: the 2 alone
      {10000, 4'000'000'000u, 4'000'000'000u, 0.99, 50000, kMax},
  };
  for (const auto& b : blasts) {
    CharacterRecord r;
    r.level = static_cast<std::uint16_t>(b.level);
    r.mana = b.mana;
    r.magic_level = b.magic;
    // The roll scales the blast by roll + 0.5, and the mana spent is capped at 5 × level. The last
    // case spends 5 × 10000 = 50000, and its product outgrows 32 bits, so the hits saturate at the
    // int32 maximum.
    const Blast blast = power_blast(r, b.roll);
    EXPECT_EQ(blast.mana, b.spent) << b.level << " " << b.mana;
    EXPECT_EQ(blast.hits, b.hits) << b.level << " " << b.mana;
  }

  struct Hit {
    std::int32_t field, energy;
    std::int64_t k;
    std::int32_t field_after, energy_after;
  } hits[] = {
      {500, 80, 200, 300, 80},        // the field takes it all
      {100, 80, 120, 0, 60},          // the rest costs working energy
      {0, 10, 11, 0, -1},
      {0, 10, 1'000'000'000'000, 0, std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& h : hits) {
    std::int32_t field = h.field, energy = h.energy;
    // absorb_hits drains the force field first and takes only the rest from energy: 120 hits on a
    // field of 100 leave 20, which takes energy from 80 to 60. Energy may go negative, and a
    // trillion hits clamp it at the int32 minimum.
    absorb_hits(field, energy, h.k);
    EXPECT_EQ(field, h.field_after) << h.k;
    EXPECT_EQ(energy, h.energy_after) << h.k;
  }
}

TEST(Spoils, TheWinnerTakesGoodsSaturatedAndCrownsAsGoldAboveLevel999) {
  CharacterRecord loser = make_character("LOSER", 50);
  loser.experience = 12345;
  loser.crowns = 3;
  loser.amulets = 4;
  loser.charms = 5;
  loser.gold = 700;
  loser.gems = 6;
  loser.sin = 0.25f;
  loser.sword = 40;
  loser.shield = 10;
  loser.quicksilver = 7;

  struct Case {
    const char* what;
    int level;
    std::uint32_t gold;
    std::uint16_t crowns, amulets;
    std::uint32_t sword, shield;
    std::uint32_t gold_after;
    std::uint16_t crowns_after, amulets_after;
    std::uint32_t sword_after, shield_after;
  } cases[] = {
      {"below 1000: the crowns", 999, 100, 1, 1, 10, 90, 800, 4, 5, 40, 90},
      {"at 1000: gold for crowns", 1000, 100, 1, 1, 10, 90, 3800, 1, 5, 40, 90},
      {"16-bit goods stop at their ends", 20, 0, 65534, 65533, 0, 0, 700, 65535, 65535, 40, 10},
      {"gold stops at its end", 2000, 4'294'965'000u, 0, 0, 0, 0, 4'294'967'295u, 0, 4, 40, 10},
  };
  for (const auto& c : cases) {
    CharacterRecord w = make_character("WINNER", c.level);
    w.gold = c.gold;
    w.crowns = c.crowns;
    w.amulets = c.amulets;
    w.sword = c.sword;
    w.shield = c.shield;
    w.quicksilver = 9;
    const double experience = w.experience;
    // At level 1000 and above, each of the loser's 3 crowns arrives as 1000 gold (100 + 700 + 3000
    // = 3800) and the winner keeps 1 crown. Below that level the crowns simply add, 1 + 3 = 4.
    take_spoils(w, loser);
    // Sword and shield end as the larger of the two sides' values: 10 against 40 gives 40, and 90
    // against 10 keeps 90. Counts add and stop at their type's maximum rather than wrapping.
    EXPECT_EQ(w.gold, c.gold_after) << c.what;
    EXPECT_EQ(w.crowns, c.crowns_after) << c.what;
    EXPECT_EQ(w.amulets, c.amulets_after) << c.what;
    EXPECT_EQ(w.sword, c.sword_after) << c.what;
    EXPECT_EQ(w.shield, c.shield_after) << c.what;
    // Experience always gains the loser's 12345. The winner ends with the loser's 5 charms, 6 gems
    // and sin of 0.25, but keeps its own quicksilver of 9, so the loser's 7 is not taken.
    EXPECT_EQ(w.experience, experience + 12345) << c.what;
    EXPECT_EQ(w.charms, 5) << c.what;
    EXPECT_EQ(w.gems, 6u) << c.what;
    EXPECT_FLOAT_EQ(w.sin, 0.25f) << c.what;
    EXPECT_EQ(w.quicksilver, 9) << c.what;
  }
}

TEST(CutOffFight, AnEntryLeavesNoTurnCounterBehind) {
  CharacterRecord r = fighting(fight::kTriedToRun, 6, 40, 5);
  r.energy = 30;
  // A fight cut off part-way is wiped: the state, the turn counter and both scratch fields go to
  // zero, while energy stays as it was.
  settle_cut_off_fight(r);
  EXPECT_EQ(r.battle_state, 0);
  EXPECT_EQ(r.tampered, 0) << "a turn counter of 6 would be taken for an effect";
  EXPECT_EQ(r.scratch1, 0);
  EXPECT_EQ(r.scratch2, 0);
  EXPECT_EQ(r.energy, 30);

  CharacterRecord slain = fighting(fight::kSlain, 3, 10, 2);
  slain.energy = 30;
  // A record already slain has its energy forced to -1, so leaving after a kill has landed still
  // counts as death.
  settle_cut_off_fight(slain);
  EXPECT_EQ(slain.energy, -1) << "a kill that landed is not escaped by leaving";
  EXPECT_EQ(slain.tampered, 0);

  CharacterRecord waiting = make_character("KING", 5);
  waiting.tampered = 4;  // a gift of gold waits outside any fight
  waiting.scratch1 = 500;
  const CharacterRecord before = waiting;
  // Settling must leave a record that is outside any fight unchanged, because tampered and
  // scratch1 can hold a pending gift rather than fight data.
  settle_cut_off_fight(waiting);
  EXPECT_EQ(waiting, before);
}

}  // namespace
}  // namespace tav::test

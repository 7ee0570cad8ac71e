/*
 * Rules of the player fight as functions over character records, so both copies reach the same
 * answers from what they read in the file. One double packs the opponent's slot and an action
 * count. Predicates on the other record say whether it fights this slot, has killed it or can
 * still be killed. Further rules give the engagement reply, what changed since the last poll, who
 * moves first, the force field and blast strengths, the spoils, and the clean-up of a fight cut
 * off midway.
 */
#include "combat/player_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "character/levels.h"
#include "door/values.h"

namespace tav {

// The slot is stored plus 1, so a tag of 0 names nobody. For example, slot 3 after 2 actions gives
// 4 + 2 * kActionWeight.
double fight_tag(int opponent, std::int64_t actions) {
  return static_cast<double>(opponent + 1) + static_cast<double>(actions) * kActionWeight;
}

int tagged_opponent(double tag) {
  if (!(tag >= 1)) return -1;  // NaN and anything below 1 name nobody
  // The remainder gives back the slot only while slot + 1 stays below kActionWeight.
  return static_cast<int>(trunc64(tag) % kActionWeight) - 1;
}

// The quotient is the action count; a tag below 1 counts no actions.
std::int64_t tagged_actions(double tag) { return tag >= 1 ? trunc64(tag) / kActionWeight : 0; }

namespace {
// A state counts as fighting when it lies between kEngaged and kForceField inclusive.
bool fighting_state(std::int16_t s) { return s >= fight::kEngaged && s <= fight::kForceField; }
}  // namespace

bool fights(const CharacterRecord& other, int own, bool present) {
  return present && tagged_opponent(other.scratch2) == own && fighting_state(other.battle_state);
}

// Presence is not required, so a kill still counts after its side has left.
bool has_killed(const CharacterRecord& other, int own) {
  return other.battle_state == fight::kKilledOther && tagged_opponent(other.scratch2) == own;
}

// Not a side that is running away or has itself declared a kill.
bool can_be_killed(const CharacterRecord& other, int own, bool present) {
  return fights(other, own, present) && other.status == kStatusInBattle && other.battle_state != fight::kRanAway &&
         other.battle_state != fight::kKilledOther;
}

// A fight state aimed at another slot is Busy. An idle record that is In Battle is also Busy, and
// any other idle record gives None, so waiting goes on.
Reply engagement_reply(const CharacterRecord& opponent, int own, bool present) {
  if (!present || opponent.status == kStatusOff) return Reply::Absent;
  if (opponent.battle_state != fight::kIdle)
    return opponent.status == kStatusInBattle && fights(opponent, own, present) ? Reply::Engaged : Reply::Busy;
  return opponent.status == kStatusInBattle ? Reply::Busy : Reply::None;
}

Seen watch_opponent(const CharacterRecord& opponent, int own, bool present, const Known& known) {
  const std::int64_t damage = trunc64(opponent.scratch1);
  const std::int64_t actions = tagged_actions(opponent.scratch2);
  Seen seen;
  if (has_killed(opponent, own)) {
    // A declared kill stands even when its side has gone since.
    seen.kind = Seen::Acted;
    seen.damage = std::max<std::int64_t>(0, damage - known.damage);
    return seen;
  }
  // Counters only grow within one fight: smaller ones are a new fight.
  if (!fights(opponent, own, present) || damage < known.damage || opponent.tampered < known.turn ||
      actions < known.actions) {
    seen.kind = Seen::Gone;
    return seen;
  }
  // Nothing has changed, so the default Seen comes back.
  if (damage == known.damage && opponent.tampered == known.turn && actions == known.actions) return seen;
  seen.kind = Seen::Acted;
  seen.damage = damage - known.damage;
  // Only a change of the turn counter hands the turn over; new damage or actions alone do not.
  seen.turn_passed = opponent.tampered != known.turn;
  return seen;
}

std::int32_t fight_quickness(const CharacterRecord& r) { return std::max(1, effective_quickness(r)); }

FirstMove first_move(const CharacterRecord& player, const CharacterRecord& opponent) {
  FirstMove m;
  m.player_quickness = fight_quickness(player);
  m.opponent_quickness = fight_quickness(opponent);
  // 60 against 25 gives d = 35 and r = 35 / 60, about 0.58, so the lower side's quickness doubles.
  // 50 against 25 gives r = 0.5 exactly, so nothing doubles.
  const int d = int{player.level} - int{opponent.level};
  if (std::abs(d) > 20) {
    // Real division: in whole numbers only a side of twice the other's level
    // would ever count.
    const double r = static_cast<double>(d) / std::max(player.level, opponent.level);
    if (r > 0.5) m.opponent_quickness *= 2;
    if (r < -0.5) m.player_quickness *= 2;
  }
  // Equal quickness goes to the higher level; equal levels leave `who` at its default.
  if (m.player_quickness > m.opponent_quickness)
    m.who = FirstMove::Player;
  else if (m.player_quickness < m.opponent_quickness)
    m.who = FirstMove::Opponent;
  else if (player.level != opponent.level)
    m.who = player.level > opponent.level ? FirstMove::Player : FirstMove::Opponent;
  return m;
}

std::int32_t force_field_strength(const CharacterRecord& r) {
  const std::int64_t full = std::int64_t{r.max_energy} + r.shield;
  // For example, max_energy 100 and shield 10 give 110 * 4.2 + 45 = 507.
  return saturate<std::int32_t>(trunc64(static_cast<double>(full) * 4.2) + 45);
}

Blast power_blast(const CharacterRecord& r, double roll) {
  Blast b;
  // At most 5 per level, and never more than the caster has.
  b.mana = std::min<std::uint32_t>(5u * r.level, r.mana);
  const double h = (roll + 0.5) * static_cast<double>(r.magic_level) * static_cast<double>(b.mana) * 0.2;
  // With roll 0.5, magic level 20 and 50 mana: 1.0 * 20 * 50 * 0.2 = 200, so 202 hits.
  b.hits = saturate<std::int32_t>(trunc64(h) + 2);
  return b;
}

// Damage equal to the energy does not kill.
bool kills(double damage, std::int32_t energy) { return damage > static_cast<double>(energy); }

void take_spoils(CharacterRecord& winner, const CharacterRecord& loser) {
  winner.experience += loser.experience;
  if (winner.level < 1000) add_saturating(winner.crowns, loser.crowns);
  add_saturating(winner.amulets, loser.amulets);
  add_saturating(winner.charms, loser.charms);
  std::int64_t gold = loser.gold;
  // From level 1000 on, each crown is taken as 1000 gold instead.
  if (winner.level >= 1000) gold += 1000 * std::int64_t{loser.crowns};
  add_saturating(winner.gold, gold);
  add_saturating(winner.gems, loser.gems);
  winner.sin += loser.sin;
  winner.sword = std::max(winner.sword, loser.sword);
  winner.shield = std::max(winner.shield, loser.shield);
  winner.quicksilver = std::max(winner.quicksilver, loser.quicksilver);
}

void settle_cut_off_fight(CharacterRecord& r) {
  if (r.battle_state == fight::kIdle) return;
  // A slain record keeps an energy of at most -1.
  if (r.battle_state == fight::kSlain) r.energy = std::min(r.energy, -1);
  r.battle_state = fight::kIdle;
  r.tampered = 0;
  r.scratch1 = 0;
  r.scratch2 = 0;
}

}  // namespace tav

#include "combat/specials.h"
#include "combat/fight_area.h"
#include "door/values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "screens/screen_output.h"
#include "screens/status_panel.h"
#include "state/geometry.h"

namespace tav {
namespace {

// The last coordinate on the positive side that a monster's transport reaches.
constexpr std::int64_t kTransportEdge = 1100000;

// R mod n for a wide range; ranges past the generator's 32767 give R itself.
int draw_below(Game& g, std::int64_t n) {
  return g.rng.draw_mod(static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max())));
}

// One draw: the special happens when (R mod 100) ÷ 100 ≤ p.
bool chance(Game& g, double p) { return g.rng.percent_roll() <= p; }

// The monster's message at row 11 in the colours the battle set.
void say(Game& g, BattleState& b, const std::string& text) {
  g.door.print_at(11, 0, text);
  b.row11_used = true;
}

// The monster's name as data, for the messages.
std::string name_of(const BattleState& b) { return printable(b.monster.name); }

// The battle's energy figure: energy plus the force field over the full maximum.
void refresh_energy(Game& g, const CharacterRecord& r, const BattleState& b) {
  show_energy(g, static_cast<std::int64_t>(r.energy) + b.force_field,
              static_cast<std::int64_t>(r.max_energy) + r.shield);
}

// The player's turn follows, with the colours reset.
SpecialOutcome turn_over(Game& g) {
  g.door.set_attributes({0});
  return {SpecialOutcome::TurnOver, 0};
}

// The battle ends with its pause, with the colours reset.
SpecialOutcome end_battle(Game& g) {
  g.door.set_attributes({0});
  return {SpecialOutcome::EndBattle, 0};
}

constexpr SpecialOutcome kNormalHit{SpecialOutcome::NormalHit, 0};

// One coordinate pushed by transport_away: 50 to 299 times the circle outward,
// never past the edge on the positive side.
std::int32_t push_outward(Game& g, std::int32_t v, std::int32_t circle) {
  const std::int64_t s = sign(v);
  const std::int64_t d = static_cast<std::int64_t>(g.rng.draw_mod(250) + 50) * s * circle;
  if (d >= kTransportEdge - v) return static_cast<std::int32_t>(kTransportEdge);
  std::int64_t moved = static_cast<std::int64_t>(v) + static_cast<std::int64_t>(g.rng.draw_mod(250) + 50) * s * circle;
  // The second draw may be longer than the first: the edge still holds.
  if (s > 0) moved = std::min(moved, kTransportEdge);
  return saturate<std::int32_t>(moved);
}

// Type 10: the ring question, or a fifth of the brains.
SpecialOutcome ring_or_brains(Game& g, CharacterRecord& r, BattleState& b) {
  Door& d = g.door;
  if (r.ring_type != 0 && r.ring_type < 10) {
    d.set_attributes({30, 42});
    say(g, b, name_of(b) + " is trying to take your ring.  Will you relinquish it? ");
    d.set_attributes({0});
    if (d.get_key("YN", false) == 'Y') {
      r.ring_type = 0;
      return end_battle(g);
    }
    d.set_attributes({33});
    say(g, b, name_of(b) + " neutralized 1/5 of your brain!");
    // The question was longer than the answer to it.
    d.clear_to_eol();
  } else {
    say(g, b, name_of(b) + " neutralized 1/5 of your brain!");
  }
  r.brains = truncate_to<std::uint32_t>(std::trunc(r.brains * 0.8));
  return turn_over(g);
}

// Type 24: the monster wins back half the damage dealt and its strength.
SpecialOutcome regenerate(Game& g, BattleState& b) {
  say(g, b, name_of(b) + " partially regenerated his energy!");
  const std::int64_t k = (static_cast<std::int64_t>(trunc32(b.initial_hits)) - b.monster.hits) / 2;
  b.monster.hits = saturate<std::int32_t>(b.monster.hits + k);
  b.damage_dealt = saturate<std::int32_t>(b.damage_dealt - k);
  b.monster.strength = b.starting_strength;
  b.melee_total = 0;
  b.skirmish_total = 0;
  b.quickness_ceiling = std::max(b.quickness_ceiling, b.starting_quickness);
  g.door.set_attributes({0, 1, 33});
  show_hits_dealt(g.door, b.damage_dealt);
  return turn_over(g);
}

// Type 6: the palantir always; otherwise now and then gems or a scramble.
SpecialOutcome palantir_gems_or_scramble(Game& g, CharacterRecord& r, BattleState& b) {
  if (r.palantir) {
    say(g, b, "Wormtongue stole your palantir!");
    r.palantir = false;
    return turn_over(g);
  }
  if (!chance(g, 0.2)) return kNormalHit;
  if (g.rng.percent_roll() > 0.5) {
    say(g, b, name_of(b) + " transformed your gems to gold!");
    r.gold = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(r.gold) + r.gems, std::numeric_limits<std::uint32_t>::max()));
    r.gems = 0;
  } else {
    say(g, b, name_of(b) + " scrambled your stats!");
    scramble_attributes(g, r);
    status_panel(g, r);
    // The panel shows the bare energy; the battle's figure includes the field.
    refresh_energy(g, r, b);
  }
  return turn_over(g);
}

}  // namespace

SpecialOutcome monster_special_action(Game& g, CharacterRecord& r, BattleState& b) {
  Door& d = g.door;
  const std::int32_t c = b.circle;
  const std::string name = name_of(b);
  switch (b.monster.special_type) {
    case 5: {
      if (!chance(g, 0.25)) return kNormalHit;
      // In circle 1 the range is 0: the draw is taken and its part is 0.
      std::int64_t n = draw_below(g, static_cast<std::int64_t>(c) - 1) / 2 + 1;
      n = std::min<std::int64_t>(n, static_cast<std::uint32_t>(r.strength));
      say(g, b, format_text("%s sapped %lld of your strength!", name.c_str(), static_cast<long long>(n)));
      r.strength = saturate<std::int32_t>(r.strength - n);
      g.play.effective_strength = saturate<std::int32_t>(g.play.effective_strength - n);
      return turn_over(g);
    }
    case 6:
      return palantir_gems_or_scramble(g, r, b);
    case 7:
      if (!chance(g, 0.15)) return kNormalHit;
      say(g, b, name + " transported you!");
      transport_away(g, r, c);
      return end_battle(g);
    case 8: {
      // No chance roll: it drains every time it acts.
      const std::int64_t n = g.rng.draw_mod(trunc32(b.monster.strength)) + 11;
      say(g, b, format_text("%s took away %lld experience points.", name.c_str(), static_cast<long long>(n)));
      r.experience -= static_cast<double>(n);
      return turn_over(g);
    }
    case 9: {
      if (!chance(g, 0.2)) return kNormalHit;
      std::int64_t n = draw_below(g, trunc32(c * 7.5));
      n = std::min<std::int64_t>(n, r.mana);
      say(g, b, format_text("%s sucked up %lld of your mana!", name.c_str(), static_cast<long long>(n)));
      r.mana -= static_cast<std::uint32_t>(n);
      return turn_over(g);
    }
    case 10:
      if (!chance(g, 0.3)) return kNormalHit;
      return ring_or_brains(g, r, b);
    case 11:
      if (!chance(g, 0.6)) return kNormalHit;
      say(g, b, name + " took half your gold and gems and flew off.");
      r.gold >>= 1;
      r.gems >>= 1;
      return end_battle(g);
    case 12:
      if (!chance(g, 0.7) || r.gold < 1) return kNormalHit;
      say(g, b, name + " stole one gold piece and ran away.");
      r.gold -= 1;
      return end_battle(g);
    case 13:
      if (!chance(g, 0.2)) return kNormalHit;
      say(g, b, name + " has bitten and poisoned you!");
      r.poison += 1.0f;
      return turn_over(g);
    case 15:
      if (!chance(g, 0.1)) return kNormalHit;
      say(g, b, name + " bit and poisoned you!");
      r.poison += 0.25f;
      return turn_over(g);
    case 17:
      if (!chance(g, 0.4)) return kNormalHit;
      say(g, b, name + " farted and scampered off.");
      r.energy = trunc32(r.energy / 2.0);
      return end_battle(g);
    case 18:
      if (!chance(g, 0.5) || r.ring_type == 0) return kNormalHit;
      say(g, b, name + " tried to steal your ring, ");
      if (g.rng.percent_roll() > 0.1) {
        d.print_text("but was unsuccessful.");
        return turn_over(g);
      }
      d.print_text("and ran away with it!");
      r.ring_type = 0;
      return end_battle(g);
    case 19: {
      if (!chance(g, 0.3)) return kNormalHit;
      std::int64_t n = static_cast<std::int64_t>(draw_below(g, c)) * 10 + 15;
      n = std::min<std::int64_t>(n, r.energy);
      say(g, b, format_text("%s sapped %lld of your energy.", name.c_str(), static_cast<long long>(n)));
      r.energy = saturate<std::int32_t>(r.energy - n);
      // The sap may leave nothing: the figure shows it before the next blow.
      refresh_energy(g, r, b);
      return turn_over(g);
    }
    case 20:
      if (!chance(g, 0.25)) return kNormalHit;
      say(g, b, name + " took all your metal treasures!");
      r.crowns = 0;
      r.gold = 0;
      r.shield = 0;
      r.sword = 0;
      return end_battle(g);
    case 21:
      if (!chance(g, 0.1)) return kNormalHit;
      say(g, b, name + " poisoned you, took one quick, and left.");
      r.poison += 5.0f;
      if (r.quickness > 0) r.quickness -= 1;
      return end_battle(g);
    case 22: {
      if (!chance(g, 0.1)) return kNormalHit;
      // The friend takes over at once, so row 11 is erased here.
      d.print_at(11, 0, name + " flew away, and left you to contend with one of its friends.");
      const std::int16_t friend_number = g.rng.percent_roll() > 0.5 ? 77 : 55;
      d.more_prompt(22);
      d.cursor_to(0, 10);
      d.clear_to_eol();
      d.cursor_to(0, 11);
      d.clear_to_eol();
      b.row11_used = false;
      return {SpecialOutcome::NewMonster, friend_number};
    }
    case 24:
      if (!chance(g, 0.5)) return kNormalHit;
      return regenerate(g, b);
    case 25:
      if (!chance(g, 0.3) || r.blind) return kNormalHit;
      say(g, b, name + " blinded you!");
      r.blind = true;
      return turn_over(g);
    default:
      // Types 1 to 4, 14, 16 and 23 act elsewhere in the battle; anything
      // outside 5 to 25 is an ordinary monster.
      return kNormalHit;
  }
}

void scramble_attributes(Game& g, CharacterRecord& r) {
  // The first four read as unsigned, energy as signed.
  std::array<double, 5> v = {static_cast<double>(static_cast<std::uint32_t>(r.strength)),
                             static_cast<double>(r.mana), static_cast<double>(r.brains),
                             static_cast<double>(r.magic_level), static_cast<double>(r.energy)};
  const int i = g.rng.draw_mod(5);
  int j = g.rng.draw_mod(5);
  while (j == i) j = g.rng.draw_mod(5);
  g.door.print_at(22, 1, format_text("swapping %d with %d", i, j));
  std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
  // Only the two exchanged values are stored: the others stay bit for bit.
  for (int k : {i, j}) {
    const double value = v[static_cast<std::size_t>(k)];
    switch (k) {
      case 0: r.strength = trunc32(value); break;
      case 1: r.mana = truncate_to<std::uint32_t>(value); break;
      case 2: r.brains = truncate_to<std::uint32_t>(value); break;
      case 3: r.magic_level = truncate_to<std::uint32_t>(value); break;
      default: r.energy = trunc32(value); break;
    }
  }
}

void transport_away(Game& g, CharacterRecord& r, std::int32_t circle) {
  r.x = push_outward(g, r.x, circle);
  r.y = push_outward(g, r.y, circle);
}

}  // namespace tav

#include "character/levels.h"
#include "door/values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "character/creation.h"
#include "character/death.h"
#include "door/shared_file.h"
#include "state/geometry.h"

namespace tav {
namespace {

constexpr std::uint16_t kMaxLevel = 10000;        // retirement comes at this level
constexpr std::uint16_t kCouncilLevel = 1000;     // every character joins the Council here
constexpr std::int64_t kStrengthLimit = 999'999'999;
constexpr std::int64_t kEnergyLimit = 999'999'999;
constexpr std::int64_t kSecondsPerDegeneration = 5000;

// An entrance lies on the x axis at a multiple of 400: the even multiples east
// of the origin, the odd ones west. Stepping on picks the wormhole; leaving
// the Wormholes puts the character beside its entrance (same x, y = 1), and
// the ordinary menu comes back.
void update_wormhole(Game& g, CharacterRecord& r) {
  bool on_line = r.x % 400 == 0;
  std::int64_t a = abs64(r.x) / 400;
  bool entrance = on_line && r.y == 0 && !g.play.at_origin && !g.play.is_valar &&
                  ((r.x < 0 && a % 2 == 1) || (r.x > 0 && a % 2 == 0));
  if (entrance) {
    if (!g.play.on_wormhole_point) {
      r.wormhole = a % 16 == 0 ? std::int16_t{16} : static_cast<std::int16_t>(a % 16);
      g.screen.redraw_menu = true;
    }
    g.play.on_wormhole_point = true;
    return;
  }
  if (g.play.on_wormhole_point && on_line) g.screen.redraw_menu = true;
  g.play.on_wormhole_point = false;
}

}  // namespace

// Wealth slows: every 200 pieces above 1000 (a gem weighs half) cost a point
// of quickness, less one per level; quicksilver adds back.
std::int32_t effective_quickness(const CharacterRecord& r) {
  double b = (static_cast<double>(r.gems) / 2.0 + static_cast<double>(r.gold) - 1000.0) / 200.0 - r.level;
  if (b < 0) b = 0;
  auto burden = static_cast<std::int64_t>(b);
  std::int64_t q = std::int64_t{r.quickness} - burden + r.quicksilver;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, -9999, std::numeric_limits<std::int32_t>::max()));
}

namespace {

// Poison eats strength (at most nine tenths of it); the sword adds, and is cut
// down so that the total stays below a thousand million.
void update_strength(Game& g, CharacterRecord& r) {
  double strength = r.strength;
  double p = std::min(static_cast<double>(r.poison) * strength / 20.0, 0.9 * strength);
  if (!(p > 0)) p = 0;  // also a poison that is not a number
  std::int64_t left = std::int64_t{r.strength} - static_cast<std::int64_t>(p);
  std::int64_t total = left + r.sword;
  if (total > kStrengthLimit) {
    r.sword = saturate<std::uint32_t>(kStrengthLimit - left);
    total = kStrengthLimit;
  }
  g.play.effective_strength = saturate<std::int32_t>(total);
}

}  // namespace

void count_play_time(Game& g, CharacterRecord& r) {
  const std::int64_t now = g.clock.epoch_seconds();
  const std::int64_t monotonic = g.clock.monotonic_ms();
  // Wall seconds, unless the clock was set meanwhile: a day's step forward
  // would age the character a day (seventeen degenerations), a step back
  // would count nothing. When the wall clock and the monotonic one disagree
  // by more than their roundings, the time that really passed counts.
  std::uint64_t played =
      now > g.play.play_clock ? static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(g.play.play_clock) : 0;
  if (g.play.play_monotonic_ms != PlayState::kUnknownMonotonic && monotonic >= g.play.play_monotonic_ms) {
    const auto really = static_cast<std::uint64_t>(monotonic - g.play.play_monotonic_ms) / 1000;
    if (now < g.play.play_clock || played > really + 2 || played + 2 < really) played = really;
  }
  if (played > 0) {
    std::uint64_t room = std::numeric_limits<std::uint32_t>::max() - r.age;
    r.age = played >= room ? std::numeric_limits<std::uint32_t>::max() : r.age + static_cast<std::uint32_t>(played);
  }
  g.play.play_clock = now;
  g.play.play_monotonic_ms = monotonic;
}

namespace {

// The shield is cut down so that energy and shield stay below a thousand
// million; energy never exceeds what they allow (a worn ring fills it).
void limit_energy(CharacterRecord& r) {
  // A ring does not bring back a character whose death has begun: a call
  // that ended in the middle of a death left it dying.
  if (r.ring_type != 0 && r.energy >= 0) r.energy = saturate<std::int32_t>(std::int64_t{r.max_energy} + r.shield);
  if (std::int64_t{r.max_energy} + r.shield > kEnergyLimit)
    r.shield = saturate<std::uint32_t>(kEnergyLimit - r.max_energy);
  std::int32_t full = saturate<std::int32_t>(std::int64_t{r.max_energy} + r.shield);
  // Compared with sign: a character wounded below zero stays there (and dies
  // of its wounds at the turn start) instead of coming back to full energy.
  if (r.energy > full) r.energy = full;
}

// Rings of kinds 1 and 4 turn into a cursed ring when they run out, which
// kills when it runs out in turn; kind 2 just goes; kind 3 lasts for ever.
void run_ring_clock(Game& g, CharacterRecord& r) {
  if (r.ring_type == 5) r.ring_duration = saturate<std::int16_t>(std::int64_t{r.ring_duration} - 1);
  if (r.ring_type == 0 || r.ring_duration > 0) return;
  switch (r.ring_type) {
    case 1:
    case 4:
      r.ring_type = 5;
      r.ring_duration = static_cast<std::int16_t>(g.rng.draw_mod(25) + 10);  // 10..34
      break;
    case 2:
      r.ring_type = 0;
      break;
    case 5:
      die(g, r, "A cursed ring");
      break;
    default:
      break;
  }
}

// One step of ageing for every 5000 seconds of play, at most one per call.
void degenerate(CharacterRecord& r) {
  if (std::int64_t{r.degenerations} * kSecondsPerDegeneration >= std::int64_t{r.age}) return;
  r.degenerations = saturate<std::int16_t>(std::int64_t{r.degenerations} + 1);
  if (r.quickness > 23) --r.quickness;
  r.strength = trunc32(r.strength * 0.97);
  r.brains = truncate_to<std::uint32_t>(r.brains * 0.95);
  r.magic_level = truncate_to<std::uint32_t>(r.magic_level * 0.97);
  r.max_energy = trunc32(r.max_energy * 0.95);
}

// The class-table row whose gains a character takes: its base class for the
// first five classes (kings and Council too), otherwise one drawn at random.
int gain_row(Game& g, std::int16_t type) {
  int t = std::abs(int{type});
  int base = t < 10 ? t : t < 20 ? t - 10 : t < 26 ? t - 20 : 0;
  if (base >= 1 && base <= 5) return base - 1;
  return g.rng.draw_mod(5);  // [0, 5)
}

// Reaching level 1000: the message, the news for everybody, the crowns sold
// and the ring given up; ring_duration now counts chances to survive death.
void join_council(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({1, 34});
  d.print_at(4, 0, "You have made it to the Council of the Wise.");
  d.clear_to_eol();
  d.print_at(5, 0, "Good Luck on your search for the Holy Grail.");
  d.clear_to_eol();
  d.set_attributes({0});
  g.screen.message_shown = true;

  const std::string& mess = g.call.paths[kMess];
  if (!replace_file(mess, r.name + " had joined the Council of the Wise!", mess + ".LCK"))
    log_error(g, "ERROR - cannot write the announcement file '" + mess + "'");

  r.gold = saturate<std::uint32_t>(std::int64_t{r.gold} + std::int64_t{r.crowns} * 5000);
  r.crowns = 0;
  r.ring_type = 0;
  r.ring_duration = 3;
  r.type = saturate<std::int16_t>(std::int64_t{r.type} + 20);
}

}  // namespace

std::uint16_t level_for_experience(double experience) {
  if (!(experience > 0)) return 0;  // nothing to raise to a power; NaN too
  double level = experience < 11'000'000.0 ? std::pow(experience / 1000.0, 0.4875)
                                           : std::pow(experience / 1250.0, 0.4865);
  if (level >= kMaxLevel) return kMaxLevel;
  return static_cast<std::uint16_t>(level);
}

void update_character(Game& g, CharacterRecord& r) {
  g.play.is_valar = is_valar_type(r.type);
  g.play.at_origin = r.x == 0 && r.y == 0;
  update_wormhole(g, r);
  g.play.effective_quickness = effective_quickness(r);
  update_strength(g, r);
  count_play_time(g, r);

  r.quicksilver = std::min<std::int8_t>(r.quicksilver, 99);
  r.mana = std::min<std::uint32_t>(r.mana, 15u * r.level + 5000u);
  r.charms = static_cast<std::uint16_t>(std::min<int>(r.charms, r.level + 10));

  if (level_for_experience(r.experience) > r.level) {
    gain_levels(g, r);
    g.screen.redraw_menu = true;
    if (r.level > 5) g.door.short_timeout = true;  // a seasoned player does not idle at prompts
  }
  // The Valar stand above retirement, as at the turn start.
  if (r.level >= kMaxLevel && !is_valar_type(r.type)) die(g, r, "Retirement");

  limit_energy(r);
  run_ring_clock(g, r);
  degenerate(r);
}

void gain_levels(Game& g, CharacterRecord& r) {
  g.play.record_changed = true;
  const auto& row = class_table[static_cast<std::size_t>(gain_row(g, r.type))];
  std::uint16_t n = level_for_experience(r.experience);
  std::int64_t levels = std::max<std::int64_t>(0, std::int64_t{n} - r.level);  // the level never falls
  auto gain = [levels](const ClassStat& s) { return static_cast<std::int64_t>(s.gain) * levels; };

  r.strength = saturate<std::int32_t>(std::int64_t{r.strength} + gain(row[kStrength]));
  r.mana = saturate<std::uint32_t>(std::int64_t{r.mana} + gain(row[kMana]));
  r.brains = saturate<std::uint32_t>(std::int64_t{r.brains} + gain(row[kBrains]));
  r.magic_level = saturate<std::uint32_t>(std::int64_t{r.magic_level} + gain(row[kMagicLevel]));
  r.max_energy = saturate<std::int32_t>(std::int64_t{r.max_energy} + gain(row[kEnergy]));
  r.energy = saturate<std::int32_t>(std::int64_t{r.energy} + gain(row[kEnergy]));
  if (n > r.level) r.level = n;  // n stops at 10000

  if (r.level >= kCouncilLevel && r.type >= kKingRank && r.type <= 18) r.type = static_cast<std::int16_t>(r.type - kKingRank);
  if (r.level >= kCouncilLevel && r.type < kCouncilRank) join_council(g, r);
}

}  // namespace tav

// Chance meetings: one draw of 300 picks what the world brings at a quiet turn
// start. Counters grow saturating, so a lucky character never wraps a field.
#include "fortune/meetings.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "character/character_file.h"
#include "character/gold_pool.h"
#include "door/values.h"
#include "screens/screen_output.h"
#include "screens/status_panel.h"
#include "state/geometry.h"

namespace tav {
namespace {

enum class Meeting { Physician, Gold, HolyOrb, HolyWater, Guru, Sight, Gem, Amulet, Plague, None };

// The meeting a draw of R mod 300 brings; 23 of the 300 values meet something.
Meeting meeting_of(int m) {
  switch (m) {
    case 1: case 11: case 101: case 201: return Meeting::Physician;
    case 4: case 50: case 250: return Meeting::Gold;
    case 5: case 55: return Meeting::HolyOrb;
    case 7: case 107: case 207: return Meeting::HolyWater;
    case 8: case 58: case 158: return Meeting::Guru;
    case 10: case 60: case 110: case 210: case 220: return Meeting::Sight;
    case 25: return Meeting::Gem;
    case 109: return Meeting::Amulet;
    case 299: return Meeting::Plague;
    default: return Meeting::None;
  }
}

// A gem lies on the ground only beyond this circle.
constexpr std::int32_t kGemCircle = 10;

// The physician cures one step of poison for what the caller offers. He is
// not amused by more than the caller holds, and may turn down a mean offer:
// he refuses when half a percent roll exceeds (offer + 1) ÷ gold, so an
// offer of half the gold or more is always taken.
void physician(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({30, 42});
  d.print_at(4, 0, "You've found a physician!  How much will you offer to be cured? ");
  d.set_attributes({0});
  g.screen.message_shown = true;
  bool entered = false;
  double typed = d.read_number(entered);
  std::int32_t offer = trunc32(typed);
  if (!entered || offer == 0) return;
  // Compared unsigned: a negative offer is more than anyone holds.
  if (static_cast<std::uint32_t>(offer) > r.gold) {
    d.set_attributes({1, 33});
    d.print_at(5, 0, "He was not amused, and made you ");
    d.set_attributes({0, 5, 31});
    d.print_text("worse.");
    r.poison += 1;
    return;
  }
  double roll = g.rng.draw_mod(100) / 200.0;
  double ratio = (static_cast<double>(offer) + 1) / std::max<double>(r.gold, 1);
  if (roll > ratio) {
    d.set_attributes({1, 33});
    d.print_at(5, 0, "Sorry, he wasn't interested.");
    return;
  }
  d.set_attributes({1, 32});
  d.print_at(5, 0, "He accepted.");
  r.poison -= 1;
  r.gold -= static_cast<std::uint32_t>(offer);
}

// Gold on the ground: a tenth of it goes to the pool, nine tenths to the finder.
// False when the caller leaves it lying.
bool gold(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  const std::int32_t found = g.rng.draw_mod(50) + 6;
  d.set_attributes({30, 42});
  d.print_at(4, 0, format_text("You've found %lu gold pieces, want them? ", static_cast<unsigned long>(found)));
  d.set_attributes({0});
  g.screen.message_shown = true;
  if (d.get_key("NY", false) != 'Y') return false;
  add_to_gold_pool(g, found / 10);
  add_saturating(r.gold, trunc64(0.9 * found));
  save_own_character(g, r);  // with the pool's share
  return true;
}

// The guru judges the sins: the sinful disgust him, the poisoned are cured,
// the virtuous rewarded with mana and shields.
void guru(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({1, 33});
  d.print_at(4, 0, "You've met a Guru...");
  g.screen.message_shown = true;
  double judged = g.rng.percent_roll() * r.sin;
  if (judged > 1.0) {
    d.set_attributes({31});
    d.print_text("You disgusted him with your sins!");
    return;
  }
  d.set_attributes({32});
  if (r.poison > 0) {
    d.print_text("He looked kindly upon you, and cured you.");
    r.poison = 0;
    return;
  }
  d.print_text("He rewarded you for your virtue by giving you 50 mana and");
  d.print_at(5, 20, "adding 2 to your shields.");
  add_saturating(r.mana, 50);
  add_saturating(r.shield, 2);
  show_energy(g, r.energy, std::int64_t{r.max_energy} + r.shield);
}

// A message of one line at row 4 in the given colours.
void found(Game& g, std::initializer_list<int> sgr, std::string_view text) {
  g.door.set_attributes(sgr);
  g.door.print_at(4, 0, text);
  g.screen.message_shown = true;
}

// No meeting: the poison takes up to nine tenths of the maximum energy, and
// energy never stays below an eleventh of it.
void toll_of_poison(CharacterRecord& r) {
  if (r.poison > 0) {
    const double full = r.max_energy;
    add_saturating(r.energy, -trunc64(std::min(0.9 * full, full * r.poison / 45.0)));
  }
  const std::int32_t least = r.max_energy / 11;
  if (r.energy < least) r.energy = least;
}

}  // namespace

void chance_meetings(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  clear_message_rows(g);
  switch (meeting_of(g.rng.draw_mod(300))) {
    case Meeting::Physician:
      if (r.poison > 0 && r.gold >= 1 && r.status != kStatusCloaked) physician(g, r);
      break;
    case Meeting::Gold:
      if (!gold(g, r)) return;
      break;
    case Meeting::HolyOrb:
      if (r.sin > 1.0f) {
        found(g, {1, 32}, "You've found a Holy Orb!");
        r.sin -= 0.25f;
      }
      break;
    case Meeting::HolyWater:
      found(g, {1, 32}, "You've found some holy water.");
      add_saturating(r.holy_water, 1);
      break;
    case Meeting::Guru:
      if (r.status != kStatusCloaked) guru(g, r);
      break;
    case Meeting::Sight:
      if (r.blind) {
        found(g, {32}, "You've regained your sight!");
        d.set_attributes({0});
        r.blind = false;
        g.play.record_changed = true;
      }
      break;
    case Meeting::Gem:
      if (circle_of(r.x, r.y) > kGemCircle) {
        found(g, {32}, "You've found a gem!");
        d.set_attributes({0});
        add_saturating(r.gems, 1);
      }
      break;
    case Meeting::Amulet:
      found(g, {32}, "You've found an amulet.");
      d.set_attributes({0});
      add_saturating(r.amulets, 1);
      break;
    case Meeting::Plague:
      if (r.poison == 0) {
        found(g, {1, 31}, "You've been hit with a plague!");
        r.poison += 1;
      }
      break;
    case Meeting::None:
      toll_of_poison(r);
      break;
  }
  d.set_attributes({0});
}

}  // namespace tav

// Treasure after a won battle: money or an item by treasure type and circle,
// offered with a yes/no question, perhaps cursed; some scrolls order the
// battle's next fight. Products are taken in 64 bits or doubles and stored
// saturating at their field's width, so a deep circle never wraps a value and
// a result meant as a monster number or a shield code is never misread.
#include "fortune/treasure.h"
#include "door/values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "character/character_file.h"
#include "character/gold_pool.h"
#include "state/geometry.h"

namespace tav {
namespace {

// Result codes for the battle.
constexpr std::int32_t kNothingFollows = -2;
constexpr std::int32_t kFightNextAtOnce = -1;
constexpr std::int32_t kHighestMonster = 99;
// The item table ends here: higher types find money, or an item that is nothing.
constexpr int kHighestItemType = 13;
// A transporter reaches no farther out than this on either axis.
constexpr std::int64_t kTransporterReach = 1'100'000;
// An invisibility scroll's quickness for the next monster.
constexpr std::int32_t kInvisibleQuickness = 1'000'000;

// The colours of treasure's texts.
enum class Ink { Offer, Question, Curse, Item, Saved };

// Sets the colour of the texts that follow.
void ink(Door& d, Ink p) {
  switch (p) {
    case Ink::Offer: d.set_attributes({1, 32}); break;        // bright green
    case Ink::Question: d.set_attributes({30, 42}); break;    // black on green
    case Ink::Curse: d.set_attributes({1, 5, 31}); break;     // blinking bright red
    case Ink::Item: d.set_attributes({1, 34}); break;         // bright blue
    case Ink::Saved: d.set_attributes({0, 1, 33}); break;     // bright yellow
  }
}

// A number as "%.0f" prints it: rounded to the nearest whole number.
std::string rounded(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", v);
  return buffer;
}

// The duration bonus of a ring by class. Kings count as their base class; so
// does the Council of the Wise (type 21..27), whose members are still of a
// base class. The Valar and the Ex-Valar stand outside every class and get no
// bonus.
int ring_bonus(std::int16_t type) {
  static constexpr int kBonus[8] = {0, 0, 10, 20, 13, 25, 40, 20};  // by class 1..7
  int t = type;
  if (t > 20 && t < 30) t -= 20;
  else if (t > 10) t -= 10;
  return t >= 1 && t <= 7 ? kBonus[t] : 0;
}

// One find in progress.
struct Find {
  Game& g;
  Door& d;
  CharacterRecord& r;
  int tt;                                // treasure type, 1 and up
  std::int64_t c;                        // circle
  int t;                                 // the item choice, 1..3
  std::int32_t result = kNothingFollows;
};

// A black-on-green question answered with one key of "NY"; true on Y.
bool ask(Find& f, std::string_view question, bool clear_line) {
  ink(f.d, Ink::Question);
  f.d.print_text(question);
  if (clear_line) f.d.clear_to_eol();
  return f.d.get_key("NY", false) == 'Y';
}

// field ← x when x is at least as good; otherwise the find is left behind.
template <typename T>
void take_if_at_least(Find& f, T& field, std::int64_t x) {
  if (x >= std::int64_t{field})
    field = saturate<T>(x);
  else
    f.d.print_text("  But you already have something better.\r\n");
}

// An amulet, else a charm, saves from a curse; without either the curse
// leaves a tenth of the full energy and a little poison.
void protection_chain(Find& f) {
  CharacterRecord& r = f.r;
  if (r.amulets > 0) {
    ink(f.d, Ink::Saved);
    f.d.print_text("But your amulet saved you!");
    --r.amulets;
  } else if (r.charms > 0) {
    ink(f.d, Ink::Saved);
    f.d.print_text("But your charm saved you!");
    --r.charms;
  } else {
    // A total below zero (never met in play) counts as none.
    std::int64_t full = std::max<std::int64_t>(0, std::int64_t{r.max_energy} + r.shield);
    r.energy = saturate<std::int32_t>(full / 10);
    r.poison += 0.25f;
  }
}

// The curse check of a picked-up find: d < tt/60, in real division.
bool cursed(Find& f) { return f.g.rng.percent_roll() < f.tt / 60.0; }

// Gems for the high types, gold (a tenth of it to the pool) for the others.
void find_money(Find& f) {
  Door& d = f.d;
  const std::int64_t tt = f.tt;
  std::int64_t amount;
  ink(d, Ink::Offer);
  bool take;
  if (tt > 7) {
    amount = f.g.rng.draw_mod(static_cast<int>(tt - 7)) * (tt - 7) * (f.c - 1) / 4 + 1;
    d.print_at(4, 0, "You have discovered " + std::to_string(amount) + " gems!  ");
    take = ask(f, "Will you pick them up? ", false);
  } else {
    amount = 10 * (f.g.rng.draw_mod(static_cast<int>(tt)) * (f.c - 1) * tt + tt);
    d.print_at(4, 0, "You have found " + std::to_string(amount) + " gold pieces.  ");
    take = ask(f, "Do you want to pick them up? ", false);
  }
  if (!take) return;
  if (cursed(f)) {
    ink(d, Ink::Curse);
    d.print_at(5, 0, "They were cursed!  ");
    protection_chain(f);
    return;
  }
  if (tt > 7) {
    add_saturating(f.r.gems, amount);
  } else {
    add_saturating(f.r.gold, trunc64(0.9 * static_cast<double>(amount)));
    add_to_gold_pool(f.g, saturate<std::int32_t>(amount / 10));
    save_own_character(f.g, f.r);  // with the pool's share
  }
}

// A blessing: sins cut to a third, energy full, mana, and one resurrection given back.
void blessing(Find& f) {
  CharacterRecord& r = f.r;
  f.d.print_text("You've been blessed!");
  r.blessed = true;
  r.sin /= 3;
  r.energy = saturate<std::int32_t>(std::int64_t{r.max_energy} + r.shield);
  add_saturating(r.mana, 100 * f.c);
  r.lives = r.lives > 1 ? static_cast<std::int16_t>(r.lives - 1) : std::int16_t{0};
}

// The virgin: honour keeps her; dishonour pays in experience and sin.
void virgin(Find& f) {
  Door& d = f.d;
  d.print_at(4, 0, "You have rescued a virgin.  ");
  if (ask(f, "Will you be honorable? ", true)) {
    f.r.virgin = true;
    return;
  }
  f.r.experience += 2000.0 * static_cast<double>(f.c);
  f.r.sin += 1;
  ink(d, Ink::Offer);
  d.print_at(5, 0, "You gained " + std::to_string(2000 * f.c) + " experience points, ");
  d.set_attributes({31});
  d.print_text("but increased your sins by 1!");
}

// The priest: half the sins, full energy, mana and brains.
void priest(Find& f) {
  CharacterRecord& r = f.r;
  f.d.print_at(4, 0, "You've found a priest who took away half your sins, rested you, and");
  f.d.clear_to_eol();
  f.d.print_at(5, 0, "gave you " + std::to_string(24 * f.c) + " mana and increased your brain by " +
                          std::to_string(f.c));
  r.energy = saturate<std::int32_t>(std::int64_t{r.max_energy} + r.shield);
  r.sin /= 2;
  add_saturating(r.mana, 24 * f.c);
  add_saturating(r.brains, f.c);
}

// Robin Hood: shields, and strength shown rounded but given truncated.
void robin_hood(Find& f) {
  double strength = static_cast<double>(f.c) / 2.5 + 1;
  f.d.print_at(4, 0, "You have come upon Robin Hood and he increased you shields by " + std::to_string(2 * f.c) +
                         " and");
  f.d.clear_to_eol();
  f.d.print_at(5, 0, "increased your strength by " + rounded(strength) + ".");
  add_saturating(f.r.shield, 2 * f.c);
  add_saturating(f.r.strength, trunc64(strength));
}

// Merlyn: brains, magic and mana.
void merlyn(Find& f) {
  f.d.print_at(4, 0, "You've encountered Merlyn and had your brain increased by " + std::to_string(f.c + 5) +
                         ", magic by " + std::to_string(f.c / 3 + 5) + ",");
  f.d.clear_to_eol();
  f.d.print_at(5, 0, "and gave you " + std::to_string(10 * f.c) + " mana!");
  add_saturating(f.r.brains, f.c + 5);
  add_saturating(f.r.magic_level, f.c / 3 + 5);
  add_saturating(f.r.mana, 10 * f.c);
}

// A coordinate kept within the transporter's reach, with its sign.
std::int32_t within_reach(std::int32_t v) {
  return static_cast<std::int32_t>(sign(v) * std::min(abs64(v), kTransporterReach));
}

// The transporter: the caller names where to go (or quits and stays).
void transporter(Find& f) {
  f.d.print_at(4, 0, "You have discovered a transporter.  ");
  if (!ask(f, "Do you wish to go in? ", true)) return;
  std::int32_t x = f.r.x, y = f.r.y;
  if (!f.d.read_coordinates(5, 0, "Coordinates? ", x, y, true)) return;
  f.r.x = within_reach(x);
  f.r.y = within_reach(y);
}

// Ten times strength less the poison loss (as the derived statistics take
// it), plus the sword, for the next monster.
std::int32_t tenfold_strength(const CharacterRecord& r) {
  double strength = r.strength;
  double p = std::min(static_cast<double>(r.poison) * strength / 20.0, 0.9 * strength);
  if (!(p > 0)) p = 0;
  std::int64_t base = std::int64_t{r.strength} - trunc64(p) + r.sword;
  return saturate<std::int32_t>(10 * base);
}

// The shield scroll's code: −(trunc(6.2 × full energy) + R mod 3000 + 100),
// kept at −3 or below so it never reads as another result.
std::int32_t shield_code(const CharacterRecord& r, int draw) {
  double full = static_cast<double>(std::int64_t{r.max_energy} + r.shield);
  double points = static_cast<double>(trunc64(full * 6.2)) + draw % 3000 + 100;
  points = std::clamp(points, 3.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return -static_cast<std::int32_t>(points);
}

// A scroll: read, it does one of six things.
void scroll(Find& f) {
  Door& d = f.d;
  Game& g = f.g;
  CharacterRecord& r = f.r;
  d.print_at(4, 0, "You've found a scroll.  ");
  if (!ask(f, "Will you read it? ", true)) return;
  ink(d, Ink::Item);
  int kind = g.rng.draw_mod(6) + 1;
  switch (kind) {
    case 1: {
      d.print_at(5, 0, "It throws up a shield against your next monster.");
      d.more_prompt(22);
      int draw = g.rng.draw();
      f.result = shield_code(r, draw);
      break;
    }
    case 2:
      d.print_at(5, 0, "It makes you invisible to your next monster.");
      d.more_prompt(22);
      g.play.effective_quickness = kInvisibleQuickness;
      f.result = kFightNextAtOnce;
      break;
    case 3:
      d.print_at(5, 0, "It increases your strength ten fold to fight your next monster");
      d.more_prompt(22);
      g.play.effective_strength = tenfold_strength(r);
      f.result = kFightNextAtOnce;
      break;
    case 4: {
      std::int64_t brains = g.rng.draw_mod(saturate<int>(f.c)) + 2;
      add_saturating(r.brains, brains);
      d.print_at(4, 0, "It is a general knowledge scroll that increased you brains by " + std::to_string(brains));
      d.clear_to_eol();
      std::int64_t magic = g.rng.draw_mod(saturate<int>(f.c)) / 2 + 1;
      add_saturating(r.magic_level, magic);
      d.print_at(5, 0, "and your magic by " + std::to_string(magic) + "!");
      break;
    }
    case 5: {
      d.print_at(5, 0, "It tells you how to pick your next monster.  ");
      ink(d, Ink::Question);
      d.print_text("Which monster [0-99]? ");
      bool entered = false;
      double typed = d.read_number(entered);
      std::int32_t number = entered ? trunc32(typed) : g.rng.draw_mod(kHighestMonster);
      f.result = std::clamp<std::int32_t>(number, 0, kHighestMonster);
      break;
    }
    default:
      ink(d, Ink::Curse);
      d.print_at(5, 0, "It was cursed!  ");
      protection_chain(f);
      break;
  }
}

// Boots, the palantir or a ring (types 10 to 13).
void special_find(Find& f) {
  Door& d = f.d;
  Game& g = f.g;
  CharacterRecord& r = f.r;
  if (f.tt == 10) {
    d.print_text("You've found a pair of elven boots!");
    add_saturating(r.quickness, 2);
    return;
  }
  if (f.tt == 11 && !r.palantir) {
    d.print_text("You've acquired Saruman's palantir.");
    r.palantir = true;
    return;
  }
  // A ringless low-ranked finder of the high types may get a fading ring
  // (kind 2) or one that turns cursed (kind 1); every other finder a lasting
  // ring (kind 3) or one that turns cursed (kind 4).
  std::int16_t kind;
  std::int64_t duration;
  if (r.ring_type == 0 && r.type < 20 && (f.tt == 12 || f.tt == 13)) {
    if (g.rng.percent_roll() < 0.8) {
      kind = 2;
      duration = 15;
    } else {
      kind = 1;
      duration = ring_bonus(r.type) + g.rng.draw_mod(5) + 10;
    }
  } else if (g.rng.percent_roll() > 0.9) {
    kind = 3;
    duration = 0;
  } else {
    kind = 4;
    duration = ring_bonus(r.type) + g.rng.draw_mod(5) + 15;
  }
  d.print_at(4, 0, "You've discovered a ring.  ");
  if (!ask(f, "Will you pick it up? ", true)) return;
  r.ring_type = kind;
  r.ring_duration = saturate<std::int16_t>(duration);
  if ((kind == 1 || kind == 4) && r.charms > 0) {
    ink(d, Ink::Saved);
    d.print_at(5, 0, "It was cursed but your charm saved you!");
    --r.charms;
    r.ring_type = 0;
  }
}

// The item choice t drawn again where the first choice would be useless.
int redraw(Find& f, int kind, int t) {
  const CharacterRecord& r = f.r;
  Rng& rng = f.g.rng;
  // A cured character (poison below 0) may be spared another cure: a fresh
  // draw, taken only when the choice and the poison ask for it.
  auto poison_low = [&] { return r.poison < 0 && rng.percent_roll() < std::abs(static_cast<double>(r.poison)) / 5; };
  switch (kind) {
    case 1:
      if (t == 3 && r.sin == 0) return rng.draw_mod(2) + 1;
      break;
    case 2:
      if (std::int64_t{r.mana} >= 15 * std::int64_t{r.level} + 5000) return rng.draw_mod(2) + 1;
      break;
    case 3:
      if (t == 3 && poison_low()) return rng.draw_mod(2) + 1;
      break;
    case 8:
      if (t == 1 && poison_low()) return rng.draw_mod(2) + 2;
      break;
    case 9:
      if (r.quicksilver >= 99) return rng.draw_mod(2) + 1;
      break;
    default:
      break;
  }
  return t;
}

// The item of treasure types 1 to 9 (and the ordinary finds of 10 to 13)
// for the choice t; texts go at the cursor unless a row is named.
void table_item(Find& f, int kind, int t) {
  Door& d = f.d;
  Rng& rng = f.g.rng;
  CharacterRecord& r = f.r;
  const std::int64_t c = f.c;
  const int range = saturate<int>(c);  // for draws "R mod c"
  switch (kind * 10 + t) {
    case 11: {
      std::int64_t x = rng.draw_mod(range) * std::int64_t{30} + 4 * c;
      d.print_text("You've discovered a +" + std::to_string(x) + " power booster!");
      add_saturating(r.mana, x);
      break;
    }
    case 12: {
      std::int64_t x = 400 * c + rng.draw_mod(200);
      d.print_text("You have encountered a druid who gave you " + std::to_string(x) + " experience points.");
      r.experience += static_cast<double>(x);
      break;
    }
    case 13:
      d.print_text("You have found a holy orb.");
      r.sin = std::max(0.0f, r.sin - 0.25f);
      break;
    case 21:
      d.print_text("You have found an amulet.");
      add_saturating(r.amulets, 1);
      break;
    case 22:
      d.print_text("You've found some holy water!");
      add_saturating(r.holy_water, 1);
      break;
    case 23:
      d.print_text("You've met a hermit who gave you " + std::to_string(12 * c) + " mana!");
      r.sin *= 0.75f;
      add_saturating(r.mana, 12 * c);
      break;
    case 31: {
      std::int64_t x = c / 10 + rng.draw_mod(30) + 7;
      d.print_text("You've found a +" + std::to_string(x) + " shield!");
      take_if_at_least(f, r.shield, x);
      break;
    }
    case 32:
      virgin(f);
      break;
    case 33:
      d.print_text("You've discovered some athelas!");
      r.poison -= 1;
      break;
    case 51: {
      std::int64_t x = c / 4 + rng.draw_mod(range) / 2 + 14;
      d.print_text("You've discovered a +" + std::to_string(x) + " dagger.");
      take_if_at_least(f, r.sword, x);
      break;
    }
    case 52: {
      std::int64_t x = 2 * std::int64_t{rng.draw_mod(range)} + 3 * c + 167;
      d.print_text("You have found some +" + std::to_string(x) + " armour!");
      take_if_at_least(f, r.shield, x);
      break;
    }
    case 53: {
      std::int64_t x = trunc64(4.5 * static_cast<double>(c));
      d.print_text("You've found a tablet that increased your brains by " + std::to_string(x) + ".");
      add_saturating(r.brains, x);
      break;
    }
    case 61:
      priest(f);
      break;
    case 62:
      robin_hood(f);
      break;
    case 63: {
      std::int64_t x = trunc64(rng.draw_mod(range) / 1.2 + static_cast<double>(c / 4) + 12);
      d.print_text("You have found a +" + std::to_string(x) + " axe!");
      take_if_at_least(f, r.sword, x);
      break;
    }
    case 71:
      d.print_text("You've discovered a charm!");
      add_saturating(r.charms, 1);
      break;
    case 72:
      merlyn(f);
      break;
    case 73: {
      std::int64_t x = trunc64(rng.draw_mod(range) / 1.5 + static_cast<double>(c / 3) + 25);
      d.print_text("You have found a +" + std::to_string(x) + " war hammer!");
      take_if_at_least(f, r.sword, x);
      break;
    }
    case 81:
      d.print_text("You have found a healing potion.");
      r.poison -= 2;
      break;
    case 82:
      transporter(f);
      break;
    case 83: {
      std::int64_t x = trunc64(3.0 * rng.draw_mod(range) + static_cast<double>(c) / 1.2 + 40);
      d.print_text("You've found a +" + std::to_string(x) + " sword!");
      take_if_at_least(f, r.sword, x);
      break;
    }
    case 91:
      if (r.level <= 1000 && r.crowns <= r.level / 100 && r.level >= 10) {
        d.print_text("You have found a golden crown!");
        add_saturating(r.crowns, 1);
      } else {
        blessing(f);
      }
      break;
    case 92:
      blessing(f);
      break;
    case 93: {
      std::int64_t x = std::min<std::int64_t>(rng.draw_mod(range) / 5 + 6, 99);
      d.print_text("You have discovered some +" + std::to_string(x) + " quicksilver!");
      take_if_at_least(f, r.quicksilver, x);
      break;
    }
    default:
      break;
  }
}

// An item, offered for inspection; maybe cursed (never a scroll here: a
// scroll carries its own curse).
void find_item(Find& f) {
  Door& d = f.d;
  ink(d, Ink::Offer);
  d.print_at(4, 0, "You have found some treasure.  ");
  bool inspect = ask(f, "Do you want to inspect it? ", false);
  d.cursor_to(0, 5);
  if (!inspect) return;
  double chance = f.g.rng.percent_roll();
  if (chance < f.tt / 60.0 && f.tt != 4) {
    ink(d, Ink::Curse);
    d.print_text("It was cursed!  ");
    protection_chain(f);
    return;
  }
  ink(d, Ink::Item);
  if (f.tt == 4) {
    scroll(f);
    return;
  }
  if (f.tt > kHighestItemType) return;  // no item of the table: nothing
  int kind = f.tt;
  int t = f.t;
  if (kind >= 10) {
    chance = f.g.rng.percent_roll();
    if (chance < 0.33) {
      special_find(f);
      return;
    }
    kind = 9;
  }
  t = redraw(f, kind, t);
  table_item(f, kind, t);
}

}  // namespace

std::int32_t find_treasure(Game& g, CharacterRecord& r, int treasure_type, std::int32_t circle) {
  // Types below 1 are no treasure (the battle offers none for type 0).
  if (treasure_type <= 0) return kNothingFollows;
  Find f{g, g.door, r, treasure_type, circle, g.rng.draw_mod(3) + 1};
  g.screen.redraw_menu = true;
  g.screen.message_shown = true;
  if (g.rng.percent_roll() > 0.65)
    find_money(f);
  else
    find_item(f);
  g.door.set_attributes({0});
  return f.result;
}

}  // namespace tav

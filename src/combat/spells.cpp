#include "combat/spells.h"
#include "door/values.h"
#include "combat/monster_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "screens/screen_output.h"
#include "screens/status_panel.h"
#include "state/geometry.h"

namespace tav {
namespace {

// Where a backfired Transport leaves a player who flew past the edge.
constexpr std::int64_t kEdge = 1100000;
constexpr std::int64_t kJustInside = 1099999;

// A monster that answers every blow with a fatal one (and shrugs off bolts).
constexpr std::int16_t kAvenger = 4;

// One spell of the menu: its key, the text around the key letter, the lowest
// magic level that offers it (Choose goes by rank instead) and its price.
struct Spell {
  char key;
  const char* before;  // white text ahead of the key letter
  const char* after;   // white text behind it
  std::uint32_t min_magic_level;
  std::uint32_t cost;  // Magic bolt: chosen by the caster
  int row;             // menu row
};

constexpr Spell kSpells[] = {
    {'A', "", "ll or nothing  ", 0, 1, 7},    {'B', "magic ", "olt  ", 5, 0, 7},
    {'F', "", "orce field  ", 15, 30, 7},     {'M', "", "etamorphosis  ", 25, 50, 7},
    {'S', "Increase ", "trength  ", 35, 75, 8}, {'I', "", "nvisibility  ", 45, 90, 8},
    {'T', "", "ransport  ", 60, 125, 8},      {'P', "", "aralyze  ", 75, 150, 8},
    {'C', "", "hoose", 0, 1000, 8},
};

// Whether the caster may see and use a spell; the wizard may use them all.
bool offered(const Game& g, const CharacterRecord& r, const Spell& s) {
  if (g.call.wizard_mode) return true;
  if (s.key == 'C') return is_high_rank_type(r.type);
  return r.magic_level >= s.min_magic_level;
}

// Rows 7 and 8: the spells the caster may use, key letters in bold yellow.
void draw_menu(Game& g, const CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({1, 33});
  d.cursor_to(0, 7);
  int row = 7;
  for (const Spell& s : kSpells) {
    if (!offered(g, r, s)) continue;
    if (s.row != row) {
      row = s.row;
      d.cursor_to(0, row);
    }
    if (*s.before != '\0') {
      d.set_attributes({37});
      d.print_text(s.before);
    }
    d.set_attributes({33});
    d.print_text(std::string(1, s.key));
    d.set_attributes({37});
    d.print_text(s.after);
  }
}

// Erases one row.
void erase_row(Game& g, int row) {
  g.door.cursor_to(0, row);
  g.door.clear_to_eol();
}

// Erases row 10, and row 11 when a message stands there.
void erase_results(Game& g, BattleState& b) {
  erase_row(g, 10);
  if (b.row11_used) {
    erase_row(g, 11);
    b.row11_used = false;
  }
}

// The refusal of a spell the caster cannot pay for.
SpellOutcome not_enough_mana(Game& g) {
  g.door.set_attributes({1, 31});
  g.door.print_at(9, 0, "Not enough mana for that spell");
  g.door.set_attributes({0});
  return {};
}

// Takes the price (nothing from a wizard) and shows the mana left in bold at
// its place on the status panel; the bold stays on for the spell's message.
void pay(Game& g, CharacterRecord& r, std::uint32_t cost) {
  if (!g.call.wizard_mode) r.mana -= cost;
  g.door.set_attributes({1});
  g.door.print_at(1, 57, format_text("%9lu", static_cast<unsigned long>(r.mana)));
  g.screen.mana = r.mana;
}

// The battle's energy figure: energy plus the force field over the full maximum.
void refresh_energy(Game& g, const CharacterRecord& r, const BattleState& b) {
  show_energy(g, static_cast<std::int64_t>(r.energy) + b.force_field,
              static_cast<std::int64_t>(r.max_energy) + r.shield);
}

// A whole number asked at row 9 in black on green; empty answers are reported.
double ask_number(Game& g, const std::string& question, bool& entered) {
  g.door.set_attributes({30, 42});
  g.door.print_at(9, 0, question);
  g.door.set_attributes({0});
  return g.door.read_number(entered);
}

// All or nothing: a quarter of the time the monster's hits and one, and
// either way the monster doubles in strength and quickness for good.
SpellOutcome all_or_nothing(Game& g, BattleState& b) {
  MonsterRecord& m = b.monster;
  std::int64_t h = g.rng.percent_roll() < 0.25 ? static_cast<std::int64_t>(m.hits) + 1 : 0;
  if (m.special_type == kAvenger) h = static_cast<std::int64_t>(std::trunc(h * 0.9));
  b.quickness_ceiling *= 2;
  b.starting_quickness *= 2;
  m.quickness = std::max(1.0f, 2 * m.quickness);
  m.strength *= 2;
  b.starting_strength = m.strength;
  return {SpellOutcome::ShowHit, saturate<std::int32_t>(h), 0};
}

// Magic bolt: as much mana as the caster puts in, times 11 and a bit.
SpellOutcome magic_bolt(Game& g, CharacterRecord& r, BattleState& b) {
  std::int64_t n = 0;
  do {
    bool entered = false;
    n = trunc32(ask_number(
        g, format_text("How much mana for bolt (Max = %lu)?", static_cast<unsigned long>(r.mana)), entered));
  } while (n < 0 || n > r.mana);
  pay(g, r, static_cast<std::uint32_t>(n));
  const int range = trunc32(std::sqrt(static_cast<double>(r.magic_level / 3 + 1)));
  std::int64_t h = n * (g.rng.draw_mod(range) + 11);
  if (b.monster.special_type == kAvenger) h = 0;
  return {SpellOutcome::ShowHit, saturate<std::int32_t>(h), 0};
}

// Force field: a shield of about four times the full energy, replacing any other.
SpellOutcome force_field(Game& g, CharacterRecord& r, BattleState& b) {
  const double full = static_cast<double>(r.max_energy) + r.shield;
  b.force_field = saturate<std::int32_t>(static_cast<std::int64_t>(trunc32(full * 4.2)) + 45);
  g.door.set_attributes({33});
  g.door.print_at(10, 0, "Force Field up.");
  refresh_energy(g, r, b);
  return {};
}

// Raises an effective value half the way to 1.2 times its base, plus a
// little, and shows it on row 10 and in its field of the status panel.
void raise_halfway(Game& g, double base, std::int32_t& value, std::optional<std::int32_t>& shown,
                   const char* message, int column, const char* field) {
  const std::int32_t t = trunc32(base * 1.2 - value + 5);
  value = saturate<std::int32_t>(static_cast<std::int64_t>(value) + t / 2);
  Door& d = g.door;
  d.set_attributes({33});
  d.print_at(10, 0, format_text(message, static_cast<long>(value)));
  d.set_attributes({0, 1});
  d.print_at(2, column, format_text(field, static_cast<long>(value)));
  d.set_attributes({0});
  shown = value;
}

// Increase strength: toward 1.2 times strength and sword.
SpellOutcome increase_strength(Game& g, CharacterRecord& r) {
  const double base = static_cast<double>(static_cast<std::int64_t>(r.strength) + r.sword);
  raise_halfway(g, base, g.play.effective_strength, g.screen.effective_strength, "New strength:  %ld", 29, "%9ld");
  return {};
}

// Invisibility: toward 1.2 times quickness and quicksilver (their sum as 16 bits).
SpellOutcome invisibility(Game& g, CharacterRecord& r) {
  const auto base = static_cast<std::uint16_t>(r.quickness + r.quicksilver);
  raise_halfway(g, base, g.play.effective_quickness, g.screen.effective_quickness, "New quick:  %ld", 6, "%7ld");
  return {};
}

// One coordinate thrown outward by a backfired Transport, kept just inside the edge.
std::int32_t thrown_outward(Game& g, std::int32_t v, std::int32_t circle) {
  const std::int64_t s = sign(v);
  const double step = (g.rng.percent_roll() * 250 + 50) * circle;
  std::int64_t moved = static_cast<std::int64_t>(v) + s * static_cast<std::int64_t>(trunc32(step));
  if (moved > kEdge) moved = kJustInside;
  if (moved < -kEdge) moved = -kJustInside;
  return static_cast<std::int32_t>(moved);
}

// Transport: the monster is sent away, unless the spell backfires on a caster
// too dull for so mighty a monster.
SpellOutcome transport(Game& g, CharacterRecord& r, BattleState& b) {
  Door& d = g.door;
  const double wits = static_cast<double>(r.brains) + r.magic_level;
  if (g.rng.percent_roll() * b.monster.experience / 200 > wits) {
    d.set_attributes({5, 31, 47});
    d.print_at(10, 0, "Transport backfired!");
    d.set_attributes({0});
    r.x = thrown_outward(g, r.x, b.circle);
    r.y = thrown_outward(g, r.y, b.circle);
    return {SpellOutcome::EndBattle, 0, 0};
  }
  d.set_attributes({1, 33});
  d.print_at(10, 0, printable(b.monster.name) + " is transported.");
  d.set_attributes({0});
  b.monster.experience = 0;
  if (g.rng.percent_roll() < 0.3) b.monster.treasure_type = 0;
  return {SpellOutcome::Defeat, 0, 0};
}

// Paralyze: a monster not too mighty for the caster's magic is held.
SpellOutcome paralyze(Game& g, CharacterRecord& r, BattleState& b) {
  Door& d = g.door;
  if (g.rng.percent_roll() * b.monster.experience / 1000 < r.magic_level) {
    d.set_attributes({1, 33});
    d.print_at(10, 0, printable(b.monster.name) + " is held.");
    b.monster.quickness = -2.0f;
  } else {
    d.set_attributes({1, 31, 47});
    d.print_at(10, 0, "Monster unaffected.");
  }
  d.set_attributes({0});
  return {};
}

// Choose: the caster names the next monster (an empty answer lets chance do it).
SpellOutcome choose(Game& g, CharacterRecord& r, BattleState& b) {
  if (!g.call.wizard_mode && r.mana < 1000) return not_enough_mana(g);
  bool entered = false;
  const double answer = ask_number(g, "Which monster do you want [0 - 99]? ", entered);
  std::int32_t n = entered ? trunc32(answer) : g.rng.draw_mod(99);
  n = std::clamp(n, 0, 99);
  pay(g, r, 1000);
  g.door.set_attributes({0});
  erase_results(g, b);
  return {SpellOutcome::NewMonster, 0, static_cast<std::int16_t>(n)};
}

}  // namespace

SpellOutcome cast_spell(Game& g, CharacterRecord& r, BattleState& b) {
  Door& d = g.door;
  d.cursor_to(0, 7);
  d.clear_to_eol();
  g.screen.redraw_menu = true;
  b.menu_state = 2;
  draw_menu(g, r);

  command_prompt(g, 9, 0);
  const char key = d.get_key(" ", true);
  d.print_text("\r\x1b[K");
  erase_row(g, 7);
  erase_row(g, 8);
  erase_row(g, 10);

  // Against Morgoth only the force field works.
  if (is_morgoth(b.monster) && key != 'F') return {};
  const Spell* spell = nullptr;
  for (const Spell& s : kSpells)
    if (s.key == key) spell = &s;
  if (spell == nullptr || !offered(g, r, *spell)) return {};

  // The bolt's price is chosen with it, and Choose asks before it takes.
  if (key != 'B' && key != 'C') {
    if (!g.call.wizard_mode && r.mana < spell->cost) return not_enough_mana(g);
    pay(g, r, spell->cost);
  }
  switch (key) {
    case 'A': return all_or_nothing(g, b);
    case 'B': return magic_bolt(g, r, b);
    case 'F': return force_field(g, r, b);
    case 'M': {
      d.set_attributes({0});
      const auto number = static_cast<std::int16_t>(g.rng.draw_mod(100));
      erase_results(g, b);
      return {SpellOutcome::Metamorphosis, 0, number};
    }
    case 'S': return increase_strength(g, r);
    case 'I': return invisibility(g, r);
    case 'T': d.set_attributes({0}); return transport(g, r, b);
    case 'P': return paralyze(g, r, b);
    default: return choose(g, r, b);
  }
}

}  // namespace tav

#include "character/creation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "character/character_file.h"
#include "character/presence.h"

namespace tav {

const std::array<std::array<ClassStat, kStatCount>, 7> class_table = {{
    // quickness      strength          mana              energy            brains           magic level
    {{{30, 6, 0}, {20, 6, 2.0}, {50, 51, 75.0}, {30, 16, 20.0}, {60, 26, 6.0}, {5, 5, 2.75}}},   // Magic User
    {{{30, 6, 0}, {40, 16, 3.0}, {30, 21, 40.0}, {45, 26, 30.0}, {25, 21, 3.0}, {3, 4, 1.5}}},   // Fighter
    {{{32, 7, 0}, {35, 11, 2.5}, {45, 46, 65.0}, {30, 21, 25.0}, {40, 26, 4.0}, {4, 4, 2.0}}},   // Elf
    {{{25, 6, 0}, {45, 21, 5.0}, {25, 21, 30.0}, {60, 41, 35.0}, {20, 21, 2.5}, {2, 4, 1.0}}},   // Dwarf
    {{{34, 1, 0}, {20, 6, 2.0}, {25, 21, 30.0}, {55, 36, 30.0}, {40, 36, 4.5}, {1, 4, 1.0}}},    // Halfling
    {{{27, 1, 0}, {25, 1, 0}, {100, 1, 0}, {35, 1, 0}, {25, 1, 0}, {2, 1, 0}}},                  // Experimento
    {{{38, 1, 0}, {65, 1, 0}, {100, 1, 0}, {80, 1, 0}, {85, 1, 0}, {9, 1, 0}}},                  // Super Experimento
}};

namespace {
// tenths/10 × r brought to the nearest integer, halves up. In integers: in
// floating point 0.7 × 45 falls just short of 31.5 and would round down.
std::int64_t nearest_tenths(int tenths, std::int32_t r) {
  std::int64_t t = static_cast<std::int64_t>(tenths) * r + 5;
  return t >= 0 ? t / 10 : -((-t + 9) / 10);  // floor
}

std::int32_t roll(Game& g, const ClassStat& s) { return s.base + g.rng.draw_mod(s.range); }

void show_graded(Game& g, int row, int column, std::int64_t value, const ClassStat& s) {
  Door& d = g.door;
  switch (grade_of(value, s)) {
    case Grade::Below: d.set_attributes({0, 31}); break;
    case Grade::Average: d.set_attributes({0, 1, 37}); break;
    case Grade::Above: d.set_attributes({0, 32}); break;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3lld", static_cast<long long>(value));
  d.print_at(row, column, buf);
}

void class_menu(Game& g) {
  Door& d = g.door;
  d.set_attributes({30, 42});
  d.print_centered(2, "Which type of character do you want: ");
  d.cursor_to(7, 6);
  auto entry = [&](std::string_view key, std::string_view text) {
    d.set_attributes({0, 1, 33});
    d.print_text(key);
    d.set_attributes({37});
    d.print_text(text);
  };
  entry("1", ":Magic User  ");
  entry("2", ":Fighter  ");
  entry("3", ":Elf  ");
  entry("4", ":Dwarf  ");
  entry("5", ":Halfling  ");
  entry("6", ":Experimento");
  if (g.call.wizard_mode) {
    d.cursor_to(31, 7);
    entry("7", ":Super Experimento");
  }
  d.cursor_to(29, 8);
  entry("R", "eturn to title screen");
  d.set_attributes({0});
}

void roll_statistics(Game& g, CharacterRecord& r, int row) {
  const auto& t = class_table[static_cast<std::size_t>(row)];
  r.quickness = static_cast<std::uint16_t>(roll(g, t[kQuickness]));
  r.strength = roll(g, t[kStrength]);
  r.mana = static_cast<std::uint32_t>(roll(g, t[kMana]));
  r.energy = roll(g, t[kEnergy]);
  r.max_energy = r.energy;
  r.brains = static_cast<std::uint32_t>(roll(g, t[kBrains]));
  r.magic_level = static_cast<std::uint32_t>(roll(g, t[kMagicLevel]));
  r.type = static_cast<std::int16_t>(row <= 5 ? row + 1 : 6);
  if (row == 4) r.experience = g.rng.draw_mod(200) + 600;
  r.lives = 0;
}

void show_statistics(Game& g, const CharacterRecord& r) {
  const auto& t = class_table[static_cast<std::size_t>(r.type - 1)];
  show_graded(g, 11, 27, r.strength, t[kStrength]);
  show_graded(g, 11, 47, r.quickness, t[kQuickness]);
  show_graded(g, 11, 66, r.mana, t[kMana]);
  show_graded(g, 12, 27, r.energy, t[kEnergy]);
  show_graded(g, 12, 47, r.brains, t[kBrains]);
  show_graded(g, 12, 66, r.magic_level, t[kMagicLevel]);
  g.door.set_attributes({0});
}

// Returns false when the caller quits the coordinate input.
bool experimento_location(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  for (;;) {
    d.print_at(15, 0, "Enter location for your Experimento: ");
    std::int32_t x = r.x, y = r.y;
    if (!d.read_coordinates(16, 0, "", x, y, true)) return false;
    if (std::llabs(static_cast<long long>(x)) <= 1'200'000 && std::llabs(static_cast<long long>(y)) <= 1'200'000) {
      r.x = x;
      r.y = y;
      return true;
    }
    d.set_attributes({1, 31});
    d.print_at(16, 0, "Invalid coordinates.  Try again.");
    d.set_attributes({0});
  }
}

// A refused name on row 18, then "Pick another." and a pause.
void refuse_name(Door& d, std::initializer_list<int> colour, std::string_view why) {
  d.set_attributes(colour);
  d.print_at(18, 0, why);
  d.set_attributes({5, 1, 5});
  d.print_text("  Pick another.");
  d.set_attributes({0});
  d.pause_seconds(3);
}

void refuse_name_in_use(Door& d) { refuse_name(d, {1, 33}, "Name already in use."); }

// Returns false when the caller gives an empty name.
bool choose_name(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  for (;;) {
    clear_rows_from(g, 17);
    d.set_attributes({30, 42});
    d.print_at(17, 0, "Character name [max 20 characters] (CR to quit): ");
    d.set_attributes({0});
    std::string name = d.read_line(20);
    if (name.empty()) return false;
    name = name.substr(0, 20);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty() || is_reserved_name(name)) {
      refuse_name(d, {1, 31}, "Invalid name.");
    } else if (find_character(g, name, nullptr) >= 0) {
      refuse_name_in_use(d);
    } else {
      r.name = name;
      return true;
    }
  }
}

// The records could not be locked in time: the caller hears that the realm
// is busy and may try again (true) or go back to the title (false).
bool realm_busy_try_again(Game& g) {
  Door& d = g.door;
  clear_rows_from(g, 18);
  d.set_attributes({1, 33});
  d.print_at(18, 0, kRealmBusyText);
  d.set_attributes({30, 42});
  d.print_at(19, 0, "Try again (Y/N)? ");
  d.set_attributes({0});
  const bool again = d.get_key("YN", false) == 'Y';
  clear_rows_from(g, 18);
  return again;
}

// The caller gave up a claimed slot: the placeholder goes back to a free slot
// (its own record's lock only) and the slot's presence with it. Left as it
// is when even that cannot be written: a placeholder is freed by the purge.
void give_back_slot(Game& g, int slot) {
  CharacterRecord freed;
  if (character_records(g).read(slot, freed) == 0 && same_name(freed.name, kPlaceholder)) {
    freed.name = std::string(kFreeSlot);
    freed.status = kStatusOff;
    character_records(g).write(slot, freed);
  }
  release_presence(g);
}

// Returns false when the caller gives an empty password.
bool choose_password(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  for (;;) {
    clear_rows_from(g, 18);
    std::string first = d.read_password("Give your character a password [max 8 characters] (CR to quit):", 8);
    if (first.empty()) return false;
    std::string second = d.read_password("\r\nOne more time to verify (CR to quit): ", 8);
    if (second.empty()) return false;
    if (first == second) {
      r.password = first;
      return true;
    }
  }
}
}  // namespace

Grade grade_of(std::int64_t value, const ClassStat& s) {
  if (value < s.base + nearest_tenths(3, s.range)) return Grade::Below;
  if (value > s.base + nearest_tenths(7, s.range)) return Grade::Above;
  return Grade::Average;
}

int create_character(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  init_character(g, r);
  d.clear_screen();
  class_menu(g);
  char key;
  do {
    key = d.get_key("1234567R", false);
  } while (key == '7' && !g.call.wizard_mode);
  if (key == 'R') return -1;
  int row = key - '1';

  d.set_attributes({0, 1, 47, 34});
  d.print_centered(10, name_of_type('l', row + 1));
  d.set_attributes({0});
  d.print_at(11, 13, "Strength:           Quickness:          Mana:");
  d.print_at(12, 13, "Energy Level:       Brains:             Magic Level:");
  if (d.colour_enabled) {
    d.set_attributes({0, 31});
    d.print_at(11, 0, "BELOW");
    d.set_attributes({1, 37});
    d.print_at(12, 0, "AVERAGE");
    d.set_attributes({0, 32});
    d.print_at(13, 0, "ABOVE");
    d.set_attributes({0});
  }

  for (;;) {
    roll_statistics(g, r, row);
    show_statistics(g, r);
    if (r.type == kExperimentoType) break;
    d.print_at(13, 16, "Keep this character (Q to return to titlescreen)? ");
    char answer = d.get_key("YNQ", false);
    if (answer == 'Q') return -1;
    if (answer == 'Y') break;
  }
  if (r.type == kExperimentoType && !experimento_location(g, r)) return -1;
  if (!choose_name(g, r)) return -1;
  if (!choose_password(g, r)) return -1;

  // Another node may have created the name since it was asked: the claim
  // and the first write check it again, each under its lock.
  int slot;
  for (;;) {
    slot = claim_character_slot(g, r.name);
    if (slot >= 0) {
      // The claim took the slot's presence: nobody else can take it up.
      r.last_used = static_cast<std::int16_t>(g.clock.local_now().yday);
      int settled;
      while ((settled = settle_new_character(g, r, slot)) == kRealmBusy && realm_busy_try_again(g)) {
      }
      if (settled == 0) break;
      if (settled == kRealmBusy) {
        give_back_slot(g, slot);
        return -1;
      }
      release_presence(g);
      slot = kNameTaken;
    }
    if (slot == kRealmBusy) {
      if (realm_busy_try_again(g)) continue;
      return -1;
    }
    if (slot != kNameTaken) break;
    clear_rows_from(g, 18);
    refuse_name_in_use(d);
    if (!choose_name(g, r)) return -1;
  }
  if (slot < 0) {
    clear_rows_from(g, 18);
    d.set_attributes({1, 31});
    d.print_at(18, 0, "There is no room for a new character.  Try again later.");
    d.set_attributes({0});
    d.pause_seconds(3);
  }
  return slot;
}

}  // namespace tav

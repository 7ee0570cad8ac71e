#include "powers/powers.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "character/character_file.h"
#include "character/gold_pool.h"
#include "character/presence.h"
#include "character/void_record.h"
#include "door/test_ledger.h"
#include "door/values.h"
#include "screens/character_list.h"
#include "screens/screen_output.h"
#include "state/geometry.h"

namespace tav {
namespace {

constexpr std::int32_t kHighestMonster = 99;
constexpr std::uint32_t kSeekingMana = 1000;
// The list of characters answers the target question from this row.
constexpr int kListRow = 8;

// An action chosen from a menu, to be sent as an effect.
struct Action {
  std::int16_t code = kEffectNone;
  const char* verb = "";         // shown in the target question
  double first = 0;              // gold, a monster or the new x
  double second = 0;             // the new y
  std::uint32_t bestowed = 0;    // gold the sender pays once the effect is sent
};

// A line on `row` in `colours`; the colours are reset after it.
void say(Game& g, int row, std::initializer_list<int> colours, std::string_view text) {
  g.door.set_attributes(colours);
  g.door.print_at(row, 0, text);
  g.door.set_attributes({0});
}

// The menu's answer: one key, the prompt line erased, a message cleared.
char menu_key(Game& g) {
  command_prompt(g, 7, 0);
  const char key = g.door.get_key(" ", true);
  g.door.send_string("\r\x1b[K");
  clear_message_rows(g);
  return key;
}

void void_limit(Game& g) {
  say(g, 4, {1, 34}, "Sorry, void creation limit reached.");
  g.screen.message_shown = true;
}

// "E": a void anywhere on the map, for nothing, until someone steps on it or
// a new king is crowned.
void energy_void(Game& g, const CharacterRecord& r) {
  if (free_void_slot(read_voids(g)) > kMostKingsVoids) return void_limit(g);
  std::int32_t x = r.x, y = r.y;
  if (!g.door.read_coordinates(4, 0, "Enter the coordinates of void: ", x, y, true)) return;
  g.screen.message_shown = true;
  // Other kings may have filled the last slots while the caller typed.
  if (place_void(g, x, y) < 0) return void_limit(g);
  save_own_character(g, r);
  say(g, 5, {1, 32}, "It is done.");
  g.door.clear_to_eol();
}

// "I": the whole gold pool, credited once the pool's 0 is written and saved
// with the king's record before he is told.
void collect_pool(Game& g, CharacterRecord& r) {
  const std::int32_t amount = collect_gold_pool(g);
  add_saturating(r.gold, amount);
  save_own_character(g, r);
  say(g, 4, {1, 33}, format_text("You have collected %ld in gold.", static_cast<long>(amount)));
  g.screen.message_shown = true;
}

// "B": how much gold; false when the king has not that much.
bool bestow(Game& g, const CharacterRecord& r, Action& a) {
  say(g, 4, {0, 30, 42}, "Amount of gold to bestow: ");
  g.screen.message_shown = true;
  bool entered = false;
  const double typed = g.door.read_number(entered);
  const std::int32_t amount = entered ? trunc32(typed) : 0;
  if (amount < 0 || static_cast<std::uint32_t>(amount) > r.gold) {
    say(g, 5, {0, 1, 31}, "You don't have that much gold!");
    return false;
  }
  a = {kEffectBestowal, "give gold to", static_cast<double>(amount), 0, static_cast<std::uint32_t>(amount)};
  return true;
}

// "S": the palantir's estimate of the distance to the Grail, for 1000 mana.
void seek_grail(Game& g, CharacterRecord& r) {
  const bool wizard = g.call.wizard_mode;
  g.screen.message_shown = true;
  if (!r.palantir && !wizard) return say(g, 4, {1, 31}, "You need a palantir to seek the Grail.");
  const std::vector<VoidRecord> voids = read_voids(g);
  // Not read yet, its lock held that long by another node: ask again later.
  if (voids.empty() && g.files.voids_busy) return say(g, 4, {1, 33}, kRealmBusyText);
  if (voids.empty()) unrecoverable_error(g, g.call.paths[kVoid], file_result::kShortTransfer);
  const VoidRecord& grail = voids[kGrailIndex];
  const std::int64_t d = trunc32(distance(r.x, grail.x, r.y, grail.y));
  // Standing on the Grail (a cloaked seeker) gives 0: a range of 0 draws 0.
  const std::int64_t estimate = d + (-d) / 10 + g.rng.draw_mod(static_cast<int>(d)) / 5;
  if (r.mana >= kSeekingMana || wizard) {
    say(g, 4, {1, 34}, format_text("The palantir says the Grail is about %ld away.", static_cast<long>(estimate)));
    if (!wizard) r.mana -= kSeekingMana;
  } else {
    say(g, 4, {31}, "You do not have enough mana to search.");
  }
}

Action throw_monster(Game& g) {
  say(g, 4, {30, 42}, "Which monster [0 - 99]? ");
  g.screen.message_shown = true;
  bool entered = false;
  const double typed = g.door.read_number(entered);
  const std::int32_t number = std::clamp(entered ? trunc32(typed) : 0, 0, kHighestMonster);
  return {kEffectMonster, "throw a monster at", static_cast<double>(number)};
}

// "R": the new place; false when the caller quits the question.
bool relocate(Game& g, const CharacterRecord& r, Action& a) {
  g.screen.message_shown = true;
  std::int32_t x = r.x, y = r.y;
  if (!g.door.read_coordinates(4, 0, "Enter new coordinates: ", x, y, true)) return false;
  a = {kEffectRelocation, "relocate", static_cast<double>(x), static_cast<double>(y)};
  return true;
}

void refuse_self(Game& g) {
  say(g, 5, {1, 31}, "You may not do it to yourself!");
  g.door.clear_to_eol();
}

void nobody(Game& g) {
  say(g, 5, {0, 33}, "There is no one by that name.");
  g.door.clear_to_eol();
}

// Asks for the target and sends the action's effect; the sender pays only
// for an effect that was written.
void send(Game& g, CharacterRecord& r, const Action& a) {
  Door& d = g.door;
  for (;;) {
    d.set_attributes({30, 42});
    d.print_at(4, 0, format_text("Who do you want to %s ('LIST' for list) ?", a.verb));
    d.set_attributes({0});
    d.clear_to_eol();
    g.screen.message_shown = true;
    std::string name = d.read_line(20);
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) return;
    if (same_name(name, "LIST")) {
      list_characters(g, false, kListRow);
      continue;
    }
    if (name == r.name) return refuse_self(g);
    CharacterRecord target;
    const int index = find_character(g, name, &target);
    if (index < 0) return nobody(g);
    if (index == g.play.character_index) return refuse_self(g);
    switch (send_effect(g, index, target.name, a.code, a.first, a.second)) {
      case Sending::Pending:
        return say(g, 5, {1, 34}, "That person has something pending already.");
      case Sending::Gone:
        return nobody(g);
      case Sending::Busy:
        say(g, 5, {1, 33}, kRealmBusyText);
        return d.clear_to_eol();
      case Sending::Sent:
        // The payment is saved before the sender hears of it.
        add_saturating(r.gold, -static_cast<std::int64_t>(a.bestowed));
        save_own_character(g, r);
        say(g, 5, {1, 32}, "It is done.");
        d.clear_to_eol();
        return;
    }
  }
}

void decree_menu(Game& g, CharacterRecord& r) {
  draw_menu(g, {{"T", "ransport  "}, {"C", "urse  "}, {"E", "nergy Void  "}, {"B", "estow  "}, {"I", "RS"}});
  Action a;
  switch (menu_key(g)) {
    case 'T': a = {kEffectTransport, "transport"}; break;
    case 'C': a = {kEffectCurse, "cursed"}; break;
    case 'B':
      if (!bestow(g, r, a)) return;
      break;
    case 'E': return energy_void(g, r);
    case 'I': return collect_pool(g, r);
    default: return;
  }
  send(g, r, a);
}

void intervene_menu(Game& g, CharacterRecord& r) {
  const bool wizard = g.call.wizard_mode;
  const bool valar = is_valar_type(r.type);
  MenuItems items = {{"H", "eal  "}};
  // The Valar's palantir works without the item being shown.
  if ((r.palantir && !valar) || wizard) items.push_back({"S", "eek Grail  "});
  if (valar || wizard) {
    items.push_back({"T", "hrow Monster  "});
    items.push_back({"R", "elocate  "});
    items.push_back({"B", "less  "});
  }
  if (wizard) items.push_back({"V", "aporize  "});
  draw_menu_list(g, items);
  g.door.clear_to_eol();
  Action a;
  switch (menu_key(g)) {
    case 'H': a = {kEffectHealing, "heal"}; break;
    case 'S': return seek_grail(g, r);
    case 'T':
      if (!valar && !wizard) return;
      a = throw_monster(g);
      break;
    case 'R':
      if ((!valar && !wizard) || !relocate(g, r, a)) return;
      break;
    case 'B':
      if (!valar && !wizard) return;
      a = {kEffectBlessing, "bless"};
      break;
    case 'V':
      if (!wizard) return;
      a = {kEffectVaporize, "vaporize"};
      break;
    default: return;
  }
  send(g, r, a);
}

}  // namespace

void use_powers(Game& g, CharacterRecord& r, char key) {
  const bool wizard = g.call.wizard_mode;
  const bool decree = key == 'D' && (wizard || (is_crowned_type(r.type) && g.play.at_origin));
  const bool intervene = key == 'I' && (wizard || is_high_rank_type(r.type));
  if (!decree && !intervene) return;
  g.door.cursor_to(0, 6);
  g.door.clear_to_eol();
  g.screen.redraw_menu = true;
  if (decree)
    decree_menu(g, r);
  else
    intervene_menu(g, r);
}

Sending send_effect(Game& g, int index, std::string_view name, std::int16_t code, double argument1,
                    double argument2) {
  Sending outcome = Sending::Gone;
  const int result = character_records(g).change(index, [&](CharacterRecord& t, bool on_file) {
    if (!on_file || t.name == kFreeSlot || !same_name(t.name, name)) return false;
    if (t.tampered != kEffectNone) {
      outcome = Sending::Pending;
      return false;
    }
    t.tampered = code;
    t.scratch1 = argument1;
    t.scratch2 = argument2;
    // A character out of the game is moved at once; one in the game moves
    // when its copy delivers the effect.
    if (code == kEffectRelocation && !played_elsewhere(g, index)) {
      t.x = trunc32(argument1);
      t.y = trunc32(argument2);
    }
    outcome = Sending::Sent;
    ledger_note(ledger_effect("sent", code, argument1, argument2, t.name));
    return true;
  });
  // Nothing was sent and nothing is paid: the sender may try again.
  if (result == file_result::kRefused) {
    log_error(g, "No lock on " + g.files.character_file.path + " to send an effect: the sender may try again");
    return Sending::Busy;
  }
  if (result != 0) unrecoverable_error(g, g.files.character_file.path, result);
  if (outcome == Sending::Sent) ledger_note("ok");
  return outcome;
}

}  // namespace tav

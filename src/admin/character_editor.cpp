// The character editor: the field table, the edit screen and its prompt, the
// list of the character file and the save.
#include "admin/character_editor.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "character/character_file.h"
#include "character/presence.h"
#include "door/values.h"
#include "screens/screen_output.h"
#include "screens/stats_screen.h"

namespace tav {

namespace {

using CR = CharacterRecord;
// The record field a key edits; its type says how it is read and shown.
using Member = std::variant<std::monostate, std::string CR::*, bool CR::*, double CR::*, float CR::*,
                            std::int8_t CR::*, std::int16_t CR::*, std::uint16_t CR::*, std::int32_t CR::*,
                            std::uint32_t CR::*>;

constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();

struct Field {
  char key;                  // exactly as typed: small and capital letters differ
  int row;
  int label_column;
  const char* label;
  int value_column;          // −1: not shown
  int width;                 // of the dot leader; 0: drawn plain
  const char* prompt;        // nullptr: the key does not ask (Used)
  Member member;
  int shown_decimals = 0;    // of a real on the screen
  int asked_decimals = 0;    // of a real at the prompt
  // Values other rules use as indexes or bounds are held to these.
  std::int64_t low = -kAny;
  std::int64_t high = kAny;
};

const Field kFields[] = {
    {'a', 1, 2, "Name", 6, 28, "Name = ", &CR::name},
    {'b', 2, 2, "Password", 10, 24, "Password = ", &CR::password},
    {'c', 3, 2, "Used", 6, 28, nullptr, std::monostate{}},
    {'d', 4, 2, "Experience", 12, 22, "Exp = ", &CR::experience},
    {'e', 5, 2, "Level", 7, 27, "Level = ", &CR::level},
    {'f', 6, 2, "Strength", 10, 24, "Strength = ", &CR::strength},
    {'g', 7, 2, "Sword", 7, 27, "Sword = ", &CR::sword},
    {'h', 8, 2, "Quickness", 11, 23, "Quickness = ", &CR::quickness},
    {'i', 9, 2, "Quicksilver", 13, 21, "Quicksilver = ", &CR::quicksilver, 0, 0, 0, 99},
    {'j', 10, 2, "Energy", 8, 26, "Energy = ", &CR::energy},
    {'k', 11, 2, "Max-Energy", 12, 22, "Max energy = ", &CR::max_energy},
    {'l', 12, 2, "Shield", 8, 26, "Shield = ", &CR::shield},
    {'m', 13, 2, "Magic", 7, 27, "Magic level = ", &CR::magic_level},
    {'n', 14, 2, "Mana", 6, 28, "Mana = ", &CR::mana},
    {'o', 15, 2, "Brains", 8, 26, "Brains = ", &CR::brains},
    {'p', 1, 41, "X-Coord", 48, 22, "X = ", &CR::x},
    {'q', 2, 41, "Y-Coord", 48, 22, "Y = ", &CR::y},
    {'r', 3, 41, "Wormhole", 49, 21, "Wormhole = ", &CR::wormhole, 0, 0, 0, 64},
    {'s', 4, 41, "Type", 45, 25, "Type = ", &CR::type},
    {'t', 5, 41, "Sin", 44, 26, "Sin = ", &CR::sin, 5, 5},
    {'u', 6, 41, "Poison", 47, 23, "Poison = ", &CR::poison, 5, 5},
    {'v', 7, 41, "Gold", 45, 25, "Gold = ", &CR::gold},
    {'w', 8, 41, "Gem", 44, 26, "Gem = ", &CR::gems},
    {'x', 9, 41, "Holy Water", 51, 19, "Holy Water = ", &CR::holy_water},
    {'y', 10, 41, "Charm", 46, 24, "Charm = ", &CR::charms},
    {'z', 11, 41, "Crowns", 47, 23, "Crown = ", &CR::crowns},
    {'1', 12, 41, "Amulets", 48, 22, "Amulet = ", &CR::amulets},
    {'2', 13, 41, "Age", 44, 26, "Age = ", &CR::age},
    {'S', 14, 41, "Status", 47, 23, "Status = ", &CR::status},
    {'T', 15, 41, "Tampered", 49, 21, "Tampered = ", &CR::tampered},
    {'A', 16, 41, "Scratch1", 49, 21, "Scratch1 = ", &CR::scratch1, 0, 5},
    {'B', 17, 41, "Scratch2", 49, 21, "Scratch2 = ", &CR::scratch2, 0, 5},
    {'3', 19, 2, "Virgin", 10, 0, "Virgin = ", &CR::virgin},
    {'4', 19, 16, "Blessed", 25, 0, "Blessing = ", &CR::blessed},
    {'5', 19, 30, "Ring", 36, 0, "Ring type = ", &CR::ring_type, 0, 0, -5, 5},
    {'6', 19, 41, "Blind", 48, 0, "Blind = ", &CR::blind},
    {'7', 19, 54, "Palantir", 64, 0, "Palantir = ", &CR::palantir},
    {'9', 20, 2, "Lives", 9, 0, "Lives = ", &CR::lives},
    {'8', 20, 30, "Duration", -1, 0, "Ring duration = ", &CR::ring_duration},
};
constexpr std::size_t kFieldCount = std::size(kFields);

// Where the editor's own messages stand: the empty row above the prompt.
constexpr int kMessageRow = 21;
constexpr int kPromptRow = 22;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string flag_text(bool v) { return v ? "T" : "F"; }

// A field's value as a text: the password as stars, a real with `decimals`.
std::string value_text(const Field& f, const CharacterRecord& r, int decimals) {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [&](std::string CR::*m) {
                          if (m == &CR::password) return std::string(r.password.empty() ? 0 : 8, '*');
                          return printable(r.*m);
                        },
                        [&](bool CR::*m) { return flag_text(r.*m); },
                        [&](double CR::*m) { return format_text("%.*f", decimals, r.*m); },
                        [&](float CR::*m) { return format_text("%.*f", decimals, static_cast<double>(r.*m)); },
                        [&](auto m) { return std::to_string(r.*m); },
                    },
                    f.member);
}

// What the screen shows for a field.
std::string shown(const Field& f, const CharacterRecord& r, int today) {
  switch (f.key) {
    case 'c': {
      int days = today - r.last_used;
      if (days < 0) days += 365;
      return std::to_string(days);
    }
    case 'r': return r.wormhole == 0 ? "F" : std::to_string(r.wormhole);
    case 's': return format_text("%d - %s", static_cast<int>(r.type), name_of_type('l', r.type).c_str());
    case '5': return flag_text(r.ring_type != 0);
    case '9': return format_text("%2d", static_cast<int>(r.lives));
    default: return value_text(f, r, f.shown_decimals);
  }
}

// A value wider than its field (an experience of 1e30) is cut to the field,
// on the screen and at the prompt, so it never runs over the right half or
// wraps onto the next row (at the prompt, the last rows would scroll the
// whole screen up).
std::string fitted(const Field& f, const std::string& text) {
  return f.width > 0 ? text.substr(0, static_cast<std::size_t>(f.width)) : text;
}

void draw_value(Game& g, const Field& f, const std::string& text) {
  if (f.width > 0) {
    dot_leader(g, f.row, f.value_column, f.width, fitted(f, text));
    return;
  }
  g.door.set_attributes({0, 1, 37, 40});
  g.door.print_at(f.row, f.value_column, text);
  g.door.set_attributes({0});
}

// The key hints, the labels and the login: what stays while a record is edited.
void draw_frame(Game& g, const CharacterRecord& r, bool from_file) {
  Door& d = g.door;
  d.make_attribute_string(0, {0, 36, 40});
  d.make_attribute_string(1, {0, 1, 37, 40});
  // The hints first: their blanks run under the labels of rows 17, 19 and 20.
  d.set_attributes({1, 33});
  for (const Field& f : kFields)
    if (f.width > 0) d.print_at(f.row, f.label_column - 2, std::string(1, f.key));
  if (from_file) d.print_at(17, 0, "U                    D");
  d.print_at(19, 0, "3             4             5          6            7");
  d.print_at(20, 0, "9                           8");
  d.set_attributes({0, 36});
  d.print_at(0, 2, "Login:");
  for (const Field& f : kFields) d.print_at(f.row, f.label_column, f.label);
  if (from_file) {
    d.print_at(17, 2, "Update character");
    d.print_at(17, 23, "Delete");
  }
  d.set_attributes({0, 1, 37, 40});
  d.print_at(0, 9, printable(r.login));
  d.set_attributes({0});
}

// Why a new name cannot be taken ("" when it can): a slot mark, or the name
// of another character (slot `index` is the one edited).
std::string name_refusal(const std::vector<CharacterRecord>& all, int index, std::string_view name) {
  if (is_reserved_name(name)) return "That name cannot be used.";
  for (std::size_t i = 0; i < all.size(); ++i)
    if (static_cast<int>(i) != index && !is_reserved_name(all[i].name) && same_name(all[i].name, name))
      return "That name is already used.";
  return "";
}

// Asks for a new value of the field at the prompt line and stores it as the
// field's type stores it. Returns why a value was refused ("" when none was).
std::string edit_field(Game& g, const Field& f, CharacterRecord& r, int index) {
  Door& d = g.door;
  std::string_view prompt = f.prompt;
  std::string_view bare = prompt.substr(0, prompt.find_last_not_of(' ') + 1);
  d.set_attributes({1, 36});
  d.print_text(bare);
  d.set_attributes({37});
  d.print_text(" " + fitted(f, value_text(f, r, f.asked_decimals)) + "  ");
  d.set_attributes({0, 30, 42});
  d.print_text(std::string(prompt) + " ");
  d.set_attributes({0});

  auto number = [&d]() -> std::optional<double> {
    bool entered = false;
    const double v = d.read_number(entered);
    return entered ? std::optional<double>(v) : std::nullopt;
  };
  return std::visit(
      Overloaded{
          [](std::monostate) { return std::string(); },
          [&](std::string CR::*m) {
            const bool password = m == &CR::password;
            std::string text = password ? d.read_password("", 8) : d.read_line(20);
            // A password is kept as typed, as the title screen compares it. A
            // name loses its trailing blanks: the title screen and creation
            // drop them from a name typed there, so a name kept with them
            // could never be chosen and would stand beside the same name
            // without them.
            if (!password)
              while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.empty()) return std::string();
            if (!password) {
              std::string refusal = name_refusal(read_all_characters(g), index, text);
              if (!refusal.empty()) return refusal;
            }
            r.*m = text;
            return std::string();
          },
          [&](bool CR::*m) {
            const char k = d.get_key(" YNTF", true);
            if (k != ' ') r.*m = k == 'Y' || k == 'T';
            return std::string();
          },
          [&](double CR::*m) {
            if (auto v = number()) r.*m = *v;
            return std::string();
          },
          [&](float CR::*m) {
            // A finite value beyond a float's range would have no float to be.
            if (auto v = number()) {
              const double kept = std::isfinite(*v) ? std::clamp<double>(*v, -FLT_MAX, FLT_MAX) : *v;
              r.*m = static_cast<float>(kept);
            }
            return std::string();
          },
          [&](auto m) {
            auto v = number();
            if (!v) return std::string();
            // Clamped to 64 bits, then kept to the field's width as the field
            // stores it (−1 in an unsigned field is its largest value).
            const std::int64_t n = trunc64(*v);
            if (n < f.low || n > f.high)
              return std::string(f.label) + " must be " + std::to_string(f.low) + " to " + std::to_string(f.high) + ".";
            using T = std::remove_reference_t<decltype(r.*m)>;
            r.*m = static_cast<T>(n);
            return std::string();
          },
      },
      f.member);
}

const Field* field_of(int key) {
  for (const Field& f : kFields)
    if (f.key == key && f.prompt) return &f;
  return nullptr;
}

enum class Leave { Back, Save, Delete };

// The edit screen until Enter (or, for a record of the file, U or D).
// `index` is the record's slot, for the name check.
Leave edit_screen(Game& g, CharacterRecord& r, bool from_file, int index) {
  Door& d = g.door;
  const int today = g.clock.local_now().yday;
  new_screen(g);
  draw_frame(g, r, from_file);
  // What each value last looked like on the screen; nothing yet.
  std::array<std::optional<std::string>, kFieldCount> drawn;
  bool message_shown = false;
  for (;;) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (kFields[i].value_column < 0) continue;
      std::string text = shown(kFields[i], r, today);
      if (drawn[i] == text) continue;
      draw_value(g, kFields[i], text);
      drawn[i] = std::move(text);
    }
    d.set_attributes({0, 30, 42});
    d.print_at(kPromptRow, 0, "What would you like to change? ");
    d.set_attributes({0});
    d.clear_to_eol();
    const int k = d.wait_key();
    if (message_shown) {
      d.cursor_to(0, kMessageRow);
      d.clear_to_eol();
      message_shown = false;
    }
    d.cursor_to(0, kPromptRow);
    d.clear_to_eol();
    d.set_attributes({1, 36});
    if (k < 0) {
      d.handle_connection_event(k);
      continue;
    }
    if (k == '\r') return from_file ? Leave::Save : Leave::Back;
    if (from_file && k == 'U') return Leave::Save;
    if (from_file && k == 'D') return Leave::Delete;
    if (k == 'c') {
      r.last_used = static_cast<std::int16_t>(today);
      continue;
    }
    const Field* f = field_of(k);
    if (!f) continue;
    const std::string refusal = edit_field(g, *f, r, index);
    d.set_attributes({0});
    if (!refusal.empty()) {
      d.set_attributes({1, 33});
      d.print_at(kMessageRow, 0, refusal);
      d.set_attributes({0});
      message_shown = true;
    }
  }
}

// A message of the list on row 21 and the pause.
void list_message(Game& g, std::string_view text) {
  g.door.set_attributes({1, 33});
  g.door.print_at(kMessageRow, 0, text);
  g.door.set_attributes({0});
  g.door.clear_to_eol();
  g.door.more_prompt(kPromptRow);
}

enum class Pick { Chosen, Again, Leave };

// The list of the character file, 20 to a screen. Reads the record picked
// again from its slot; Again when the slot no longer holds it.
Pick pick_character(Game& g, int& index, CharacterRecord& loaded) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({36});
  d.print_at(0, 0, "Current characters on file are:");
  const std::vector<CharacterRecord> all = read_all_characters(g);
  std::vector<int> live;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].name != kFreeSlot) live.push_back(static_cast<int>(i));
  if (live.empty()) {
    d.set_attributes({1, 37});
    d.print_at(2, 0, "There are no characters on file.");
    d.set_attributes({0});
    d.more_prompt(kPromptRow);
    return Pick::Leave;
  }
  std::size_t next = 0;
  for (;;) {
    std::vector<int> page;
    while (page.size() < 20 && next < live.size()) {
      const int n = static_cast<int>(page.size()) + 1;
      const CharacterRecord& c = all[static_cast<std::size_t>(live[next])];
      d.set_attributes({1, 33});
      d.print_at(n, 0, format_text("%2d ", n));
      d.set_attributes({0, 37});
      d.print_text(format_text("%-20s    Login: %-9s\r\n", printable(c.name).c_str(), printable(c.login).c_str()));
      page.push_back(live[next++]);
    }
    d.set_attributes({0, 42, 30});
    d.print_at(kMessageRow, 0, "Enter the character number to look at.  <CR> for next screen: ");
    d.set_attributes({0});
    bool entered = false;
    const double v = d.read_number(entered);
    if (entered) {
      const std::int32_t n = std::clamp<std::int32_t>(trunc32(v), 1, static_cast<std::int32_t>(page.size()));
      index = page[static_cast<std::size_t>(n - 1)];
      if (character_records(g).read(index, loaded) == 0 && loaded.name == all[static_cast<std::size_t>(index)].name)
        return Pick::Chosen;
      list_message(g, "That character is no longer on file.");
      return Pick::Again;
    }
    if (next == live.size()) return Pick::Leave;
    clear_rows_from(g, 1);
  }
}

// Whether a running copy plays the character in slot `index`: another copy,
// or this one (whose own character is saved from memory, and edited with Z).
bool in_play(Game& g, int index) {
  return index == g.play.character_index || index == g.files.presence_slot || played_elsewhere(g, index);
}

enum class Saved { Written, InPlay, Gone, NameTaken };

// Puts the fields the wizard changed (`loaded` → `edited`) onto the record
// as it is on file now, with status Off, under the record's lock; a new name
// is checked and written under the lock of the whole data range, so no other
// character takes it meanwhile. Nothing is written when the slot no longer
// holds the character read or a running copy plays it.
Saved save(Game& g, int index, const CharacterRecord& loaded, const CharacterRecord& edited) {
  RecordFile<CharacterRecord> records = character_records(g);
  Saved outcome = Saved::Written;
  auto change = [&](CharacterRecord& on_file, bool there) {
    if (!there || on_file.name != loaded.name) {
      outcome = Saved::Gone;
      return false;
    }
    if (in_play(g, index)) {
      outcome = Saved::InPlay;
      return false;
    }
    CharacterRecord merged = merge_changed_fields(loaded, edited, on_file);
    merged.status = kStatusOff;  // nobody plays it: a status left behind is released
    const bool differs = encode_character(merged) != encode_character(on_file);
    on_file = merged;
    return differs;
  };
  int result = 0;
  if (edited.name == loaded.name || edited.name == kFreeSlot) {
    result = records.change(index, change);
  } else {
    RangeLock whole(records.file(), 0, kCharacterDataBytes);
    std::vector<CharacterRecord> all;
    result = whole.held() ? records.read_all(all, TornTail::ZeroFill, kMaxCharacters) : file_result::kRefused;
    if (result == 0) {
      const bool there = static_cast<std::size_t>(index) < all.size();
      CharacterRecord on_file = there ? all[static_cast<std::size_t>(index)] : CharacterRecord{};
      if (!name_refusal(all, index, edited.name).empty())
        outcome = Saved::NameTaken;
      else if (change(on_file, there))
        result = records.write(index, on_file);
    }
  }
  if (result != 0) unrecoverable_error(g, records.file().path, result);
  return outcome;
}

void edit_file(Game& g) {
  for (;;) {
    int index = -1;
    CharacterRecord loaded;
    const Pick pick = pick_character(g, index, loaded);
    if (pick == Pick::Leave) return;
    if (pick == Pick::Again) continue;
    CharacterRecord edited = loaded;
    if (edit_screen(g, edited, true, index) == Leave::Delete) {
      edited.name = std::string(kFreeSlot);
      init_character(g, edited);
    }
    // Looking at a character that is in play and leaving it unchanged is
    // no attempt to save it.
    if (encode_character(edited) == encode_character(loaded) && in_play(g, index)) continue;
    switch (save(g, index, loaded, edited)) {
      case Saved::Written: break;
      case Saved::InPlay: list_message(g, "That character is in the game."); break;
      case Saved::Gone: list_message(g, "That character is no longer on file."); break;
      case Saved::NameTaken: list_message(g, "That name is already used."); break;
    }
  }
}

}  // namespace

bool edit_character(Game& g, CharacterRecord* own) {
  DoingScope doing(g.play, Doing::WizardEditor);
  if (!own) {
    edit_file(g);
    return false;
  }
  CharacterRecord edited = *own;
  edit_screen(g, edited, false, g.play.character_index);
  new_screen(g);
  if (encode_character(edited) == encode_character(*own)) return false;
  *own = edited;
  return true;
}

}  // namespace tav

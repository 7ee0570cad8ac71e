#include "screens/status_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "screens/screen_output.h"
#include "screens/stats_screen.h"
#include "state/announce.h"
#include "state/geometry.h"

namespace tav {
namespace {

// The colour of an energy figure: over the maximum, full, nearly gone, or between.
Attributes energy_colour(std::int64_t current, std::int64_t maximum) {
  if (current > maximum) return attributes_of({0, 1, 32});
  if (current == maximum) return attributes_of({0, 1, 37});
  if (current <= static_cast<std::int64_t>(std::trunc(0.2 * static_cast<double>(maximum))))
    return attributes_of({0, 5, 31});
  return attributes_of({0, 1, 33});
}

// The areas of circles 1 to 4, by quadrant (1 for x > 0, plus 2 for y >= 0).
constexpr const char* kRegions[4][4] = {
    {"Anorien", "Ithilien", "Rohan", "Lorien"},
    {"Gondor", "Mordor", "Dunland", "Rovanion"},
    {"South Gondor", "Khand", "Eriador", "The Iron Hills"},
    {"Far Harad", "Near Harad", "The Northern Waste", "Rhun"},
};

// The status words of row 2, each ten characters wide.
enum StatusWord { kOff, kLowEnergy, kBlind, kBlank, kCloaked, kInBattle };

struct WordLook {
  const char* text;
  Attributes look;
};

// The text and colours of a status word (drawn after a reset).
WordLook look_of(int word) {
  switch (word) {
    case kOff: return {"Off       ", attributes_of({0})};
    case kLowEnergy: return {"Low Energy", attributes_of({5, 30, 41})};
    case kBlind: return {"Blind     ", attributes_of({33})};
    case kBlank: return {"          ", attributes_of({0})};
    case kCloaked: return {" Cloaked  ", attributes_of({30, 43})};
    default: return {"In Battle ", attributes_of({5, 31, 40})};
  }
}

// Rewrites only the characters of `now` that differ from `before`, the text the
// field shows (empty: everything). Moving costs a cursor address whatever the
// distance, so one span from the first to the last difference goes out.
void rewrite_text(Door& d, Pen& pen, const Attributes& look, int row, int column, const std::string& before,
                  const std::string& now) {
  std::size_t first = 0, last = now.size();
  if (before.size() == now.size()) {
    while (first < now.size() && before[first] == now[first]) ++first;
    while (last > first && before[last - 1] == now[last - 1]) --last;
  }
  if (first == last) return;
  pen.use(look);
  d.print_at(row, column + static_cast<int>(first), now.substr(first, last - first));
}

}  // namespace

void show_energy(Game& g, std::int64_t current, std::int64_t maximum) {
  Pen pen(g.door);
  pen.use(energy_colour(current, maximum));
  g.door.print_at(1, 29, format_text("%9lld", static_cast<long long>(current)));
  pen.use({0});
}

std::string describe_location(Game& g, char style, const CharacterRecord& r, bool own) {
  if (own) {
    g.play.in_dead_marshes = false;
    g.play.beyond_point_of_no_return = false;
    g.play.is_valar = false;
    g.play.at_origin = false;
  }
  if (r.wormhole != 0) return " is in the Wormholes";
  if (is_valar_type(r.type)) {
    if (own) g.play.is_valar = true;
    return " is in Valhala";
  }
  const std::int32_t d = circle_of(r.x, r.y);
  std::string area;
  bool no_return = false;
  if (d >= 1000) {
    no_return = std::max(abs64(r.x), abs64(r.y)) >= 1100000;
    area = no_return ? "The Point of No Return" : "The Ashen Mountains";
    if (own && no_return) g.play.beyond_point_of_no_return = true;
  } else if (d >= 55) {
    area = "Morannon";
  } else if (d >= 35) {
    area = "Kennaquahair";
  } else if (d >= 20) {
    area = "The Dead Marshes";
    if (own) g.play.in_dead_marshes = true;
  } else if (d >= 9) {
    area = "The Outer Waste";
  } else if (d >= 5) {
    area = "The Moors Adventurous";
  } else if (r.x == 0 && r.y == 0) {
    area = "The Lord's Chamber";
    if (own) g.play.at_origin = true;
  } else {
    int quadrant = (r.x > 0 ? 1 : 0) + (r.y >= 0 ? 2 : 0);
    area = kRegions[d - 1][quadrant];
  }
  if (style == 's' || no_return) return format_text(" is in %.22s", area.c_str());
  return format_text(" is in %s  (%ld,%ld)", area.c_str(), static_cast<long>(r.x), static_cast<long>(r.y));
}

void status_panel(Game& g, const CharacterRecord& r) {
  Door& d = g.door;
  ScreenMemory& m = g.screen;
  const bool all = g.screen.redraw_panel;
  Pen pen(d);
  auto changed = [all](const auto& memory, const auto& value) { return all || !memory || *memory != value; };

  // Name, and where the character stands right after it.
  const std::string name = printable(r.name);
  const bool name_changed = changed(m.name, name);
  if (name_changed) {
    pen.use({35});
    d.print_at(0, 0, name);
    m.name = name;
  }
  if (name_changed || changed(m.x, r.x) || changed(m.y, r.y)) {
    // A king entering or leaving the Lord's Chamber changes the command menu.
    if (m.x == 0 && m.y == 0 && m.type && is_king_type(*m.type)) g.screen.redraw_menu = true;
    if (r.x == 0 && r.y == 0 && is_king_type(r.type)) g.screen.redraw_menu = true;
    m.x = r.x;
    m.y = r.y;
    std::string text = format_text("%-48.48s", describe_location(g, 'l', r, true).c_str());
    // A step changes a digit or two of the coordinates: only those go out.
    rewrite_text(d, pen, attributes_of({1, 32}), 0, static_cast<int>(name.size()), name_changed ? "" : m.location,
                 text);
    m.location = text;
  }

  // Class; the statistics screen remembers the type while it is on.
  if (changed(m.type, r.type)) {
    pen.use({35});
    std::string cls = g.call.wizard_mode ? "Wizard" : name_of_type('l', r.type);
    d.print_at(0, 60, format_text("%18.18s", cls.c_str()));
    d.clear_to_eol();
    if (!g.screen.stats_shown) m.type = r.type;
  }

  if (all) {
    pen.use({36});
    d.print_at(1, 0, "Level:               Energy:          (         )  Mana:            Users:");
    d.print_at(2, 0, "Quick:       (   ) Strength:          (         )  Gold:");
    g.screen.redraw_stats = true;
  }

  // The values, in bold.
  auto value = [&](int row, int column, const std::string& text) {
    pen.use({1});
    d.print_at(row, column, text);
  };
  if (changed(m.level, r.level)) {
    value(1, 13, format_text("%5u", static_cast<unsigned>(r.level)));
    m.level = r.level;
  }
  const std::int64_t max_total = static_cast<std::int64_t>(r.max_energy) + r.shield;
  const bool max_changed = changed(m.max_energy, r.max_energy) || changed(m.shield, r.shield);
  // The energy's colour depends on the maximum, so a new maximum recolours it.
  if (changed(m.energy, r.energy) || max_changed) {
    pen.use(energy_colour(r.energy, max_total));
    d.print_at(1, 29, format_text("%9ld", static_cast<long>(r.energy)));
    m.energy = r.energy;
  }
  if (max_changed) {
    value(1, 39, format_text("%9lld", static_cast<long long>(max_total)));
    m.max_energy = r.max_energy;
    if (!g.screen.stats_shown) m.shield = r.shield;
  }
  if (changed(m.mana, r.mana)) {
    value(1, 57, format_text("%9lu", static_cast<unsigned long>(r.mana)));
    m.mana = r.mana;
  }
  if (changed(m.players, static_cast<int>(g.play.active_players))) {
    value(1, 75, format_text("%3d", static_cast<int>(g.play.active_players)));
    m.players = g.play.active_players;
  }
  if (changed(m.effective_quickness, g.play.effective_quickness)) {
    value(2, 6, format_text("%7ld", static_cast<long>(g.play.effective_quickness)));
    m.effective_quickness = g.play.effective_quickness;
  }
  if (changed(m.quickness, r.quickness) || changed(m.quicksilver, r.quicksilver)) {
    value(2, 14, format_text("%3d", r.quickness + r.quicksilver));
    m.quickness = r.quickness;
    if (!g.screen.stats_shown) m.quicksilver = r.quicksilver;
  }
  if (changed(m.effective_strength, g.play.effective_strength)) {
    value(2, 29, format_text("%9ld", static_cast<long>(g.play.effective_strength)));
    m.effective_strength = g.play.effective_strength;
  }
  if (changed(m.strength, r.strength) || changed(m.sword, r.sword)) {
    value(2, 39, format_text("%9lld", static_cast<long long>(r.strength) + r.sword));
    m.strength = r.strength;
    if (!g.screen.stats_shown) m.sword = r.sword;
  }
  if (changed(m.gold, r.gold)) {
    value(2, 57, format_text("%9lu", static_cast<unsigned long>(r.gold)));
    m.gold = r.gold;
  }

  // The status word. While "Low Energy" shows it is looked at every time, so
  // that it goes as soon as the energy recovers; it is sent again only when
  // another word must stand there.
  if (changed(m.status, r.status) || changed(m.blind, r.blind) || m.low_energy) {
    std::optional<int> word;
    switch (r.status) {
      case 0: word = kOff; break;
      case 1:
        m.low_energy = static_cast<std::int64_t>(std::trunc(0.2 * static_cast<double>(max_total))) > r.energy;
        word = m.low_energy ? kLowEnergy : (r.blind ? kBlind : kBlank);
        break;
      case 2: word = kCloaked; break;
      case 3: word = kInBattle; break;
      default: break;  // an unknown status leaves the word as it was
    }
    if (word && (all || m.status_word != word)) {
      WordLook look = look_of(*word);
      pen.use(look.look);
      d.print_at(2, 68, look.text);
      m.status_word = word;
    }
    m.status = r.status;
    m.blind = r.blind;
  }

  pen.finish();
  show_announcement(g);
  if (g.screen.stats_shown) stats_screen(g, r);
  g.screen.redraw_panel = false;
}

}  // namespace tav

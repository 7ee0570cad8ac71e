/*
 * Draws the statistics panel on rows 8 to 18 and keeps it current while sending little. Each shown
 * value is remembered in the game's ScreenMemory, and a field is rewritten only when redraw_stats
 * asks for everything, its memory is still empty, or the value differs. Figures go through
 * dot_leader, which embeds the two attribute strings that stats_screen builds first and ends with
 * a reset, so the Pen is told of that reset after each one. Once drawn, redraw_stats is cleared
 * and stats_shown set.
 */
#include "screens/stats_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "character/levels.h"
#include "screens/screen_output.h"

namespace tav {

void dot_leader(Game& g, int row, int column, int width, const std::string& figure) {
  Door& d = g.door;
  // A figure wider than its field gets no dots and runs on to the right.
  int dots = std::max(0, width - static_cast<int>(figure.size()));
  // The attribute strings are embedded in the text, so colour off must keep
  // them out even when they were made while colour was on.
  std::string dot_look = d.colour_enabled ? d.attribute_string(0) : "";
  std::string figure_look = d.colour_enabled ? d.attribute_string(1) : "";
  d.print_at(row, column, dot_look + std::string(static_cast<std::size_t>(dots), '.') + figure_look + figure);
  d.set_attributes({0});
}

// The level counted is the higher of the stored one and the one the experience earns, so a record
// whose level lags its experience is measured from the earned level. The first formula holds below
// 11000000 experience and level 93; for example, level 0 with 0 experience gives 1000 * 1 - 0 =
// 1000. The result may be negative or very large, and the caller shows large results as "Lots
// more".
double exp_to_next_level(const CharacterRecord& r) {
  int level = std::max<int>(r.level, level_for_experience(r.experience));
  if (r.experience < 11000000.0 && level < 93) return 1000.0 * std::pow(level + 1.0, 2.0512820512820515) - r.experience;
  return 1250.0 * std::pow(level + 1.0, 2.055498458376156) - r.experience;
}

void stats_screen(Game& g, const CharacterRecord& r) {
  // A monster battle owns the lower screen; its end asks for a full redraw.
  if (r.status == kStatusInBattle) return;
  Door& d = g.door;
  ScreenMemory& m = g.screen;
  const bool all = g.screen.redraw_stats;
  Pen pen(d);
  // A field is due when everything is redrawn, when its memory holds nothing yet, or when the
  // value last shown differs, so an empty memory forces the first draw.
  auto changed = [all](const auto& memory, const auto& value) { return all || !memory || *memory != value; };

  if (all) {
    pen.use({0});  // the cleared rows take the reset colours
    clear_rows_from(g, 7);
    pen.use({36});
    static constexpr std::pair<int, const char*> kLeft[] = {
        {8, "Type:"},        {10, "Experience                   (         )"},
        {11, "Brains"},      {12, "Magic Level"},
        {13, "Sin"},         {14, "Poison"},
        {15, "Gems"},        {16, "Age"},
        {18, "Blessing:         Ring:         Virgin:         Palantir:"},
    };
    static constexpr std::pair<int, const char*> kRight[] = {
        {10, "Holy Water"}, {11, "Amulets"}, {12, "Charms"},      {13, "Crowns"},
        {14, "Shield"},     {15, "Sword"},   {16, "Quicksilver"},
    };
    for (const auto& [row, text] : kLeft) d.print_at(row, 0, text);
    for (const auto& [row, text] : kRight) d.print_at(row, 42, text);
  }

  if (changed(m.type, r.type)) {
    m.type = r.type;
    pen.use({35});
    d.print_at(8, 6, format_text("%-15.15s", name_of_type('l', r.type).c_str()));
    if (r.type > 20 && r.type < 90) d.print_text(" (Council of the Wise)");
    else if (r.type > 10 && r.type <= 20) d.print_text(" (King)");
    // A rank given up must not leave its name behind.
    if (!all) d.clear_to_eol();
  }

  // Both strings that dot_leader embeds, dots in slot 0 and figure in slot 1, must exist before
  // the first field below is drawn.
  d.make_attribute_string(0, {0, 36, 40});
  d.make_attribute_string(1, {1, 37, 40});

  if (changed(m.experience, r.experience) || changed(m.stats_level, r.level)) {
    m.experience = r.experience;
    m.stats_level = r.level;
    dot_leader(g, 10, 10, 18, format_text("%.*f", 0, r.experience));
    // dot_leader ended with a reset that the pen did not send, so the pen's memory is corrected
    // before it picks the bold white for the remaining figure.
    pen.assume_reset();
    pen.use({0, 1, 37});
    double next = exp_to_next_level(r);
    d.print_at(10, 30, next > 999999999.0 ? std::string("Lots more") : format_text("%9.0f", next));
  }

  // Each dot-leader field, rewritten when its value changed.
  auto field = [&](auto& memory, auto value, int row, int column, int width, const std::string& figure) {
    if (!changed(memory, value)) return;
    memory = value;
    dot_leader(g, row, column, width, figure);
    pen.assume_reset();
  };
  auto lu = [](std::uint32_t v) { return format_text("%lu", static_cast<unsigned long>(v)); };
  auto u = [](std::uint16_t v) { return format_text("%u", static_cast<unsigned>(v)); };
  field(m.holy_water, r.holy_water, 10, 52, 17, u(r.holy_water));
  field(m.brains, r.brains, 11, 6, 22, lu(r.brains));
  field(m.amulets, r.amulets, 11, 49, 20, u(r.amulets));
  field(m.magic_level, r.magic_level, 12, 11, 17, lu(r.magic_level));
  field(m.charms, r.charms, 12, 48, 21, u(r.charms));
  field(m.sin, r.sin, 13, 3, 25, format_text("%.*f", 5, static_cast<double>(r.sin)));
  field(m.crowns, r.crowns, 13, 48, 21, u(r.crowns));
  field(m.poison, r.poison, 14, 6, 22, format_text("%.*f", 5, static_cast<double>(r.poison)));
  field(m.shield, r.shield, 14, 48, 21, lu(r.shield));
  field(m.gems, r.gems, 15, 4, 24, lu(r.gems));
  field(m.sword, r.sword, 15, 47, 22, lu(r.sword));
  field(m.age, r.age, 16, 3, 25, lu(r.age));
  field(m.quicksilver, r.quicksilver, 16, 53, 16, format_text("%d", static_cast<int>(r.quicksilver)));

  // True and False are padded to five columns, so a value turning from False to True leaves no
  // letter behind.
  auto flag = [&](std::optional<bool>& memory, bool value, int column) {
    if (!changed(memory, value)) return;
    memory = value;
    pen.use({0, 1, 37});
    d.print_at(18, column, format_text("%-5.5s", value ? "True" : "False"));
  };
  flag(m.blessed, r.blessed, 10);
  flag(m.ring, r.ring_type != 0, 24);
  flag(m.virgin, r.virgin, 40);
  flag(m.palantir, r.palantir, 58);

  // Leaves reset colours for whatever prints next, and clearing redraw_stats makes the next call
  // draw only the changes.
  pen.finish();
  g.screen.redraw_stats = false;
  g.screen.stats_shown = true;
}

}  // namespace tav

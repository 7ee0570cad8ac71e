// What the screen last showed: its redraw flags, and the values the status
// panel and the statistics screen show, so that only the fields whose values
// changed are sent again. An empty optional means "never shown": the next
// call draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tav {

struct ScreenMemory {
  // What is on the screen as a whole, and what must be drawn again.
  bool message_shown = false;         // a message stands on the rows below the prompt
  bool redraw_menu = false;
  bool redraw_panel = false;
  bool redraw_stats = false;
  bool stats_shown = false;
  std::string last_announcement;      // the announcement row 3 shows
  // Status panel.
  std::optional<std::string> name;
  std::optional<std::int32_t> x, y;
  std::optional<std::uint16_t> level;
  std::optional<std::int32_t> energy, max_energy;
  std::optional<std::uint32_t> mana, gold;
  std::optional<int> players;
  std::optional<std::int32_t> effective_quickness, effective_strength;
  std::optional<std::uint16_t> quickness;
  std::optional<std::int32_t> strength;
  std::optional<std::int16_t> status;
  std::optional<bool> blind;
  bool low_energy = false;
  std::string location;                 // the location text row 0 shows now
  std::optional<int> status_word;       // which status word row 2 shows now
  // Shared by the panel and the statistics screen.
  std::optional<std::int16_t> type;
  std::optional<std::uint32_t> shield, sword;
  std::optional<std::int8_t> quicksilver;
  // Statistics screen.
  std::optional<double> experience;
  std::optional<std::uint16_t> stats_level;
  std::optional<std::uint16_t> holy_water, amulets, charms, crowns;
  std::optional<std::uint32_t> brains, magic_level, gems, age;
  std::optional<float> sin, poison;
  std::optional<bool> blessed, ring, virgin, palantir;
};

}  // namespace tav

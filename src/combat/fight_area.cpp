/*
 * Places the fight area's names and hit counts by row and column through the door; only the colour
 * of the hits taken depends on the arguments, and everything else prints in the colours in force.
 */
#include "combat/fight_area.h"

#include <string>

#include "screens/screen_output.h"

namespace tav {

void show_fight_names(Door& d, std::string_view player, std::string_view opponent) {
  d.print_at(15, 9, format_text("%20s", std::string(player).c_str()));
  d.print_at(15, 49, format_text("%-20s", std::string(opponent).c_str()));
}

void show_hits_taken(Door& d, std::int64_t hits, std::int64_t energy, std::int64_t full_energy) {
  // A full energy of 1000 gives a threshold of 200: energy 199 blinks red, while 200 stays yellow.
  if (0.2 * static_cast<double>(full_energy) > static_cast<double>(energy))
    d.set_attributes({5, 1, 31});
  else
    d.set_attributes({1, 33});
  d.print_at(17, 9, format_text("%20ld", static_cast<long>(hits)));
}

void show_hits_dealt(Door& d, std::int64_t hits) { d.print_at(17, 49, format_text("%-20ld", static_cast<long>(hits))); }

void clear_hits_dealt(Door& d) {
  d.cursor_to(49, 17);
  d.clear_to_eol();
}

}  // namespace tav

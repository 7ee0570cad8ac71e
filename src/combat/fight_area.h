// The fight area that a battle draws below the messages: the two names on
// row 15 under "Total Hits on:", and the hits each side has taken on row 17.
// The monster battle draws it and the player battle shares it.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.h"

namespace tav {

// Both names in the colours in force (the monster battle's bold, the player
// battle's plain cyan): the player's right-aligned at column 9, the
// opponent's left-aligned at column 49, twenty columns each.
void show_fight_names(Door& d, std::string_view player, std::string_view opponent);
// The hits the player has taken, at row 17, column 9: blinking bright red
// once energy is below a fifth of the full amount, else bright yellow.
void show_hits_taken(Door& d, std::int64_t hits, std::int64_t energy, std::int64_t full_energy);
// The hits dealt to the opponent, at row 17, column 49, in the colours in
// force.
void show_hits_dealt(Door& d, std::int64_t hits);
// Blanks the hits dealt (a new opponent).
void clear_hits_dealt(Door& d);

}  // namespace tav

// The status panel (rows 0 to 2) and the location description.
#pragma once

#include <string>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Draws the panel, rewriting only what changed unless a full redraw is asked
// for; then the announcement line and, when it is on, the statistics screen.
void status_panel(Game& g, const CharacterRecord& r);

// The energy figure at row 1, column 29, coloured by how full it is.
void show_energy(Game& g, std::int64_t current, std::int64_t maximum);

// Where a character stands (" is in Rohan  (10,20)"); style 'l' long or 's'
// short. Describing the caller's own record (own = true) sets the location
// flags of the game.
std::string describe_location(Game& g, char style, const CharacterRecord& r, bool own);


}  // namespace tav

// The statistics screen (rows 8 to 18), toggled by the "Y" command.
#pragma once

#include <string>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Updates the screen, rewriting only what changed unless redraw_stats is set.
void stats_screen(Game& g, const CharacterRecord& r);

// A dot leader: dots in attribute string 0 up to the figure in attribute
// string 1, the figure ending at column + width − 1.
void dot_leader(Game& g, int row, int column, int width, const std::string& figure);

// Experience still needed for the next level.
double exp_to_next_level(const CharacterRecord& r);

}  // namespace tav

// The list of every character on file, shown to pick a name.
#pragma once

#include "state/game.h"

namespace tav {

// Lists the characters from start_row down, pausing at each full screen;
// with clear_first the list takes a screen of its own.
void list_characters(Game& g, bool clear_first, int start_row);

}  // namespace tav

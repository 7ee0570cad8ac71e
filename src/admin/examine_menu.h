// The wizard's examine menu: the read-mostly views of the shared files and
// the editors of characters and login records.
#pragma once

#include "state/game.h"

namespace tav {

// Runs until the wizard presses Enter.
void examine_menu(Game& g);

// The scoreboard of expired characters, a screenful at a time.
void show_scoreboard(Game& g);

// Where the Holy Grail lies (record 0 of the VOID file); a VOID file that
// cannot be read is unrecoverable.
void show_grail(Game& g);

}  // namespace tav

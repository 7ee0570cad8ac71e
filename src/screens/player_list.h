// The list of players ("P").
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Lists the characters on file below the panel, with pauses per page.
void list_players(Game& g, const CharacterRecord& player);

}  // namespace tav

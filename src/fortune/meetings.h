// Chance meetings at a quiet turn start, and the toll of poison.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// One draw decides what the world brings this turn: the physician, gold or a
// gem on the ground, the holy orb, holy water, the guru, an amulet, regained
// sight or the plague. A meeting whose condition fails does nothing at all;
// on every other draw the poison takes its toll and energy is kept from
// sinking below a floor. Called with rows 4 and 5 free of messages.
void chance_meetings(Game& g, CharacterRecord& r);

}  // namespace tav

// Pending effects and the map's points: what reaches the character in play at
// a turn start. Other copies send effects into its record (sent_effects.h
// takes them over); the VOID file holds the Grail and the kings' energy
// voids, which a character standing on one hits.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// The first step of every turn start: what other copies sent is taken over,
// a void or the Grail under the character is hit, then the waiting effect is
// delivered. An effect that was waiting when a void or the Grail was hit
// stays waiting, for the next turn start. May not return (a death).
void receive_effects(Game& g, CharacterRecord& r);

// Applies effect `code` (1 to 11; any other does only the common first steps:
// the record to be written, rows 4 and 5 taken for the message, the pending
// code cleared) with its two arguments to the character in play.
void deliver_effect(Game& g, CharacterRecord& r, int code, double argument1 = 0, double argument2 = 0);

}  // namespace tav

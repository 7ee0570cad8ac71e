// The fight between two players who stand on one square, each played by a
// caller on another node. The two copies share nothing but the character
// file: each writes its own record (its state, its turns, the damage it has
// dealt, whom it fights) and polls the other's once a second.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Fights the character in slot `opponent` (found by the scan of the other
// players). The caller's record is changed in place and written to the file
// at every move of the fight; at the end it is back In Game, moved off the
// square, with `record_changed` set. An effect another copy had sent to the
// caller before the fight waits in the record's pending-effect fields (in
// memory) for the next turn start. Returns at once when the opponent is not
// in the game.
void player_battle(Game& g, CharacterRecord& r, int opponent);

}  // namespace tav

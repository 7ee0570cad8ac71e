// The trading posts on the diagonals of the world.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// A visit to the trading post the character stands on, until the caller
// leaves, cheats twice or is robbed. The merchant sells up to eight kinds of
// goods (more the farther out the post lies) and buys and sells gems at the
// configured gem value. Sets record_changed; the turn start writes the record.
void trading_post(Game& g, CharacterRecord& r);

}  // namespace tav

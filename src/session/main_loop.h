// The main loop: turn starts, the prompt and the commands.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Plays the caller's character until the caller leaves; never returns.
[[noreturn]] void main_loop(Game& g);

// The world acting on the character at the start of a turn.
void turn_start(Game& g, CharacterRecord& r);

// Counts the characters in play and looks for another player at the
// caller's place; sets playing_alone.
// `after_key`: the scan that follows a key reads the file afresh; the turn
// start's scan takes what was read since the last wait (recent_characters).
void scan_other_players(Game& g, CharacterRecord& r, bool after_key);

// Resting: energy, poison and (unless cloaked) mana by the distance from the centre.
void rest(Game& g, CharacterRecord& r);

}  // namespace tav

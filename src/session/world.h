// Movement on the world map: keypad steps, "Move to", teleport, the Point of
// No Return, and the Wormholes.
#pragma once

#include <array>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// What the main loop does after a command.
enum class Next {
  Prompt,      // only a new prompt: the world does not act
  Turn,        // a new turn
  MovingTurn,  // the end of a moving turn, then a new turn
};

// Keypad digits 1-4, 6-9 and the letters N, S, E, W; false for other keys.
bool keypad_step(CharacterRecord& r, char key);
Next move_to(Game& g, CharacterRecord& r);
Next teleport(Game& g, CharacterRecord& r);
// The Point of No Return, applied at the end of every moving turn.
void boundary_rules(Game& g, CharacterRecord& r);

// Rooms 1 to 64: the room reached by Forward, Back, Left and Right; 0 leads out.
extern const std::array<std::array<int, 4>, 65> wormhole_exits;
// The Wormholes' prompt, in place of the main loop's while on an entrance.
Next wormhole_prompt(Game& g, CharacterRecord& r);

}  // namespace tav

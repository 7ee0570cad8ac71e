// Treasure after a won battle.
#pragma once

#include <cstdint>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Finds treasure of a type in a circle; returns what the battle does next:
// −2 nothing, −1 fight the next monster at once, 0..99 fight that monster,
// below −2 a random monster with a force field of −result. Types above 13
// find gems as money, and as an item nothing (a curse may still strike);
// types below 1 find nothing (−2, no draw, no output).
std::int32_t find_treasure(Game& g, CharacterRecord& r, int treasure_type, std::int32_t circle);

}  // namespace tav

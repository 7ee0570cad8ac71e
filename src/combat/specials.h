// The monsters' special actions in battle.
#pragma once

#include "state/character_record.h"
#include "combat/battle_state.h"
#include "state/game.h"

namespace tav {

// The action of a monster whose special type is not 0 when it acts; the
// battle has set bold white on red before.
SpecialOutcome monster_special_action(Game& g, CharacterRecord& r, BattleState& b);

// Swaps two of strength, mana, brains, magic level and energy.
void scramble_attributes(Game& g, CharacterRecord& r);

// Pushes the player away from the centre along each axis that is not 0.
void transport_away(Game& g, CharacterRecord& r, std::int32_t circle);

}  // namespace tav

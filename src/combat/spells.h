// Spells in battle (the Cast command).
#pragma once

#include "state/character_record.h"
#include "combat/battle_state.h"
#include "state/game.h"

namespace tav {

// The spell menu and the spell cast.
SpellOutcome cast_spell(Game& g, CharacterRecord& r, BattleState& b);

}  // namespace tav

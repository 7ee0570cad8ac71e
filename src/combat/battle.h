// The monster battle.
#pragma once

#include <cstdint>

#include "state/character_record.h"
#include "combat/battle_state.h"
#include "state/game.h"

namespace tav {

// Fights monster `number` (negative: chosen by the player's place) and what
// follows it; the record is written at the start (In Battle) and the end.
void monster_battle(Game& g, CharacterRecord& r, int number);

// The rules of a battle that stand on their own:

// A blow of h hits: the force field takes it first, energy the rest.
void take_blow(CharacterRecord& r, BattleState& b, std::int32_t h);
// The same on any force field and energy (the player battle keeps its own).
void absorb_hits(std::int32_t& force_field, std::int32_t& energy, std::int64_t h);
// Hits of one melee (one draw): R mod trunc(1.3 S) + S/2 + 5, plus S with a ring in use.
std::int32_t melee_hits(Game& g, const CharacterRecord& r);
// Hits of one skirmish (one draw): R mod trunc(1.1 S) + S/3 + 3, plus S with a ring in use.
std::int32_t skirmish_hits(Game& g, const CharacterRecord& r);
// Whether a defeated monster leaves treasure; draws only when the circle is
// above 1 and the monster has a treasure type.
bool treasure_due(Game& g, std::int32_t encounter_count, std::int32_t circle, int treasure_type);

}  // namespace tav

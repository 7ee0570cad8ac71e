// The monster file and the choice and preparation of a monster.
#pragma once

#include <cstdint>

#include "state/character_record.h"
#include "combat/monster_record.h"
#include "state/game.h"

namespace tav {

// Monster n from the open monster file; a short read is unrecoverable.
MonsterRecord read_monster(Game& g, int n);
// The circle of an encounter: by distance, or level ÷ 5 for the Valar.
std::int32_t encounter_circle(Game& g, const CharacterRecord& r);
// The monster number for an encounter whose caller named none.
int choose_monster_number(Game& g, std::int32_t circle, bool in_dead_marshes);
// The monster to fight: read, randomised, disguised, scaled, Morgoth, blindness.
MonsterRecord prepare_monster(Game& g, const CharacterRecord& r, int n, std::int32_t circle);
// The wizard's listing of the whole file.
void list_monsters(Game& g);

}  // namespace tav

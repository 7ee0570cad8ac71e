// A monster of circle 4, freshly set up for a battle: what the tests of the
// special actions and of the spells fight.
#pragma once

#include <cstdint>
#include <string>

#include "combat/battle_state.h"

namespace tav::test {

inline BattleState fresh_battle(std::string name, int special) {
  BattleState b;
  b.monster.name = std::move(name);
  b.monster.strength = 30;
  b.monster.brains = 10;
  b.monster.quickness = 15;
  b.monster.hits = 100;
  b.monster.experience = 500;
  b.monster.treasure_type = 3;
  b.monster.special_type = static_cast<std::int16_t>(special);
  b.circle = 4;
  b.initial_hits = 100;
  b.starting_strength = 30;
  b.starting_quickness = 15;
  b.quickness_ceiling = 15;
  b.menu_state = 0;
  return b;
}

}  // namespace tav::test

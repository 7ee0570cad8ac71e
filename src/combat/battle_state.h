// The state of one monster battle, shared by the battle loop, the monsters'
// special actions and the spells. Nothing of it is stored.
#pragma once

#include <cstdint>

#include "combat/monster_record.h"

namespace tav {

struct BattleState {
  MonsterRecord monster;            // the prepared monster; strength, quickness, hits, experience change
  std::int16_t monster_number = 0;  // number read from the monster file
  std::int16_t first_number = -1;   // the number first passed to the battle (−1: chosen by place)
  std::int32_t circle = 1;          // circle of the encounter
  std::int32_t force_field = 0;     // absorbed before energy; kept across a treasure-ordered re-fight
  std::int32_t hits_taken = 0;      // hits the player took in this encounter (shown)
  std::int32_t damage_dealt = 0;    // hits dealt to the current monster (shown)
  float initial_hits = 0;           // monster hits minus damage dealt, at set-up
  float starting_strength = 0;      // monster strength at set-up
  float starting_quickness = 0;     // monster quickness at set-up
  float quickness_ceiling = 0;      // highest value the monster's quickness recovers to
  float melee_total = 0;            // hits dealt by melee to the current monster
  float skirmish_total = 0;         // hits dealt by skirmish to the current monster
  double shown_experience = -1;     // monster experience last shown on the Exp line
  std::int16_t menu_state = 1;      // 0 shown; 1 draw it, the monster may not act; 2 draw it (after spells)
  bool command_known = true;        // the last key was a command
  bool blessing_guard = false;      // the player's blessing at set-up, until the first command
  bool luckout_used = false;        // luckout or ally tried against the current monster
  std::int16_t encounter_count = 1; // monsters fought in this encounter
  bool row11_used = false;          // row 11 holds a message to erase
};

// What a monster's special action leads to.
struct SpecialOutcome {
  enum Kind {
    TurnOver,    // the player's turn follows
    NormalHit,   // the monster hits as an ordinary monster
    EndBattle,   // the battle ends with the "-- More --" pause
    NewMonster,  // set up monster `number`
  } kind = TurnOver;
  std::int16_t number = 0;
};

// What a cast spell leads to.
struct SpellOutcome {
  enum Kind {
    RoundOver,     // the round is over
    ShowHit,       // show a hit of `hits` on the monster
    NewMonster,    // set up monster `number` (Choose: from the start)
    Metamorphosis, // set up monster `number` keeping damage, hits taken, count and luckout
    Defeat,        // the monster counts as defeated
    EndBattle,     // the battle ends with the "-- More --" pause
  } kind = RoundOver;
  std::int32_t hits = 0;
  std::int16_t number = 0;
};

}  // namespace tav

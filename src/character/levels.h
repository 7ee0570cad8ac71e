// Derived statistics, experience and levels of the caller's own character.
#pragma once

#include <cstdint>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// The level an amount of experience gives (0 for 999 or less, and for any
// experience of 0 or below).
std::uint16_t level_for_experience(double experience);

// The quickness a character has with its burden: wealth slows, every 200
// pieces above 1000 (a gem weighs half) less one per level, and quicksilver
// adds back.
std::int32_t effective_quickness(const CharacterRecord& r);

// Brings the caller's character up to date: effective statistics, wormhole
// entrances, age, limits, levels, the ring clock and degeneration.
void update_character(Game& g, CharacterRecord& r);

// Seconds played since the last count go into age (it stops at its largest).
// A clock set meanwhile, back or forward, counts the time that really passed
// (the monotonic clock's), once the character's entry has started it.
void count_play_time(Game& g, CharacterRecord& r);

// Raises the level to what the experience gives, with the class's gains.
void gain_levels(Game& g, CharacterRecord& r);

}  // namespace tav

// Character creation: class choice, rolls with their grades, the
// Experimento's start, a unique name, a password and a reserved slot.
#pragma once

#include <array>
#include <cstdint>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

struct ClassStat {
  std::int32_t base;   // the lowest roll
  std::int32_t range;  // a roll is base + R mod range
  double gain;         // added per level
};

// Column order of a row.
enum Stat { kQuickness = 0, kStrength, kMana, kEnergy, kBrains, kMagicLevel, kStatCount };

// Rows: Magic User, Fighter, Elf, Dwarf, Halfling, Experimento, Super Experimento.
extern const std::array<std::array<ClassStat, kStatCount>, 7> class_table;

enum class Grade { Below, Average, Above };
// Grade of a rolled value against a class-table entry.
Grade grade_of(std::int64_t value, const ClassStat& s);

// Runs the creation screens into `r`; returns the reserved slot or −1 when
// the caller backs out (nothing is then written).
int create_character(Game& g, CharacterRecord& r);

}  // namespace tav

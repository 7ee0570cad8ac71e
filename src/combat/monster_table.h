// The monster table: the readable text from which the MONSTERS data file is
// made (data/monsters.txt). One monster a line, ten fields separated by '|':
//   number | name | strength | brains | quickness | hits | experience |
//   treasure type | special type | flock percent
// Blanks around a field are ignored; empty lines and lines starting with '#'
// are skipped; LF or CR LF ends a line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combat/monster_record.h"

namespace tav {

inline constexpr std::size_t kMonsterCount = 100;
// Treasure types the treasure rules know; higher types would find nothing.
inline constexpr int kHighestTreasureType = 13;
// Special type given to Morgoth at fight time; never stored in the file.
inline constexpr int kMorgothSpecialType = 23;
inline bool is_morgoth(const MonsterRecord& m) { return m.special_type == kMorgothSpecialType; }
inline constexpr int kHighestSpecialType = 25;

using MonsterTable = std::array<MonsterRecord, kMonsterCount>;

// Parses and checks a whole table: exactly 100 monsters numbered 0 to 99 in
// order, names of 1 to 19 printable characters, numbers well-formed and in
// range. Returns an error naming the line ("line 12: ..."), or nothing when
// `out` holds the table.
std::optional<std::string> parse_monster_table(std::string_view text, MonsterTable& out);

// The MONSTERS file: the 100 records one after the other (5000 bytes).
std::vector<std::uint8_t> encode_monster_file(const MonsterTable& table);

}  // namespace tav

// The monster record: one monster of the monster file ("MONSTERS"), 50 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tav {

// MonsterRecord, 50 bytes, packed, little-endian; record n of the monster
// file starts at byte n × 50, with no header.
//  OFFSET WIDTH TYPE     FIELD
//       0    20 text     name           NUL-terminated, or 20 characters without a NUL (the ring
//                                       monster after a 20-character name); trailing blanks dropped on reading
//      20     4 float32  strength       damage potential of the monster's normal hit
//      24     4 int32    brains         used by evade and luckout
//      28     4 float32  quickness      initiative and evade
//      32     4 int32    hits           damage the player must deal to kill it
//      36     8 float64  experience     experience given when it is defeated
//      44     2 int16    treasure_type  kind of treasure it may leave; 0 none
//      46     2 int16    special_type   0 ordinary; 1..25 special behaviour (23 only for Morgoth)
//      48     2 int16    flock_percent  chance that another of its kind follows it
struct MonsterRecord {
  static constexpr std::size_t kSize = 50;
  static constexpr std::size_t kNameWidth = 20;

  std::string name;                 // at most 20 characters (19 as encode_monster writes it)
  float strength = 0;               // damage potential of a normal hit
  std::int32_t brains = 0;          // evade and luckout
  float quickness = 0;              // initiative and evade
  std::int32_t hits = 0;            // damage needed to kill it
  double experience = 0;            // experience for defeating it
  std::int16_t treasure_type = 0;   // 0 none
  std::int16_t special_type = 0;    // 0 ordinary, 1..25 special
  std::int16_t flock_percent = 0;   // percent chance of a follower

  bool operator==(const MonsterRecord&) const = default;
};

using MonsterBytes = std::array<std::uint8_t, MonsterRecord::kSize>;
// Reads a record; the name stops at its NUL or its 20 bytes and loses its
// trailing blanks.
MonsterRecord decode_monster(const MonsterBytes& bytes);
// Writes a record; a name longer than 19 characters is cut to 19, and blanks
// the cut leaves at its end are dropped (a reading would drop them).
MonsterBytes encode_monster(const MonsterRecord& m);

}  // namespace tav

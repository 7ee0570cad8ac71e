// Death, resurrection and retirement of the caller's character, and the
// scoreboard of characters gone for good.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// The scoreboard ("SCOREBD"): one record per BBS user, record i at i × 57,
// no header. ScoreRecord, 57 bytes, packed, little-endian:
//  OFFSET WIDTH TYPE    FIELD
//       0    21 text    name   character name, at most 20 characters
//      21    32 text    login  BBS name of the character's owner, at most 31 characters
//      53     2 uint16  level  level at death
//      55     2 int16   type   class and rank code at death
struct ScoreRecord {
  static constexpr std::size_t kSize = 57;
  static constexpr std::size_t kNameWidth = 21;
  static constexpr std::size_t kLoginWidth = 32;

  std::string name;          // character name
  std::string login;         // owner's BBS name
  std::uint16_t level = 0;   // level at death
  std::int16_t type = 0;     // class and rank code at death
  bool operator==(const ScoreRecord&) const = default;
};

// The monster whose name a ring wearer's death gives the character's own: a
// name of 20 characters fills its 20-byte field without a NUL.
inline constexpr int kRingMonster = 14;

// Record offsets were signed 16-bit: record 574 at 32718 is the last that fits.
inline constexpr int kMaxScoreRecords = 575;

using ScoreBytes = std::array<std::uint8_t, ScoreRecord::kSize>;
// Reads a record; texts stop at their NUL or their width.
ScoreRecord decode_score(const ScoreBytes& bytes);
// Writes a record; texts too long for their width are cut to width − 1.
ScoreBytes encode_score(const ScoreRecord& s);

// Returns when the character lives on; a final death ends the program
// (ProgramExit with code 0) after the end of the call's saves. The cause is
// the caller's and is left alone.
//
// An end of the call (EndSession) in the middle of a death never changes its
// outcome: a survival is already in the record when it is shown; before a
// verdict the record goes back to what it was when the death began, still
// dying, so that the next entry meets the death again; a final verdict
// completes the final death without the caller.
void character_death(Game& g, CharacterRecord& r, std::string_view cause);

// A death has begun: the record reads as dying (energy below 0) until the
// death is decided, so that a call that ends in between leaves a character
// that dies of its wounds at its next entry.
void mark_dying(CharacterRecord& r);

// The character's death: a test's stand-in when one is set, else the rules
// above.
void die(Game& g, CharacterRecord& r, std::string_view cause);

// Keeps the owner's best character on the scoreboard.
void record_score(Game& g, const CharacterRecord& r);

}  // namespace tav

// The current-scores bulletin and the Hall of Fame: text files the game
// rewrites for the BBS to show its callers, at every end of a game and every
// final death. Each is written whole to a temporary file and renamed into
// place, so a caller reading one never sees half of it; line ends are CR LF
// as BBS software shows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/death.h"
#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Rewrites both files, each when it is enabled, and "scores.json" always
// (the game's bulletin writer). Failures are logged, never shown; a failed
// bulletin does not stop the Hall of Fame or the scores.
void write_bulletin_files(Game& g);
// The same, telling the paths it wrote.
std::vector<std::string> write_score_files(Game& g);

// The characters of a bulletin in its order: the king, the Valar, the
// Council of the Wise in file order, every other character from the most
// experienced down (equal experience in file order, a NaN last). Free slots
// and reservations are left out. The pointers are into `characters`.
struct BulletinOrder {
  const CharacterRecord* king = nullptr;  // a later king on file replaces an earlier one
  const CharacterRecord* valar = nullptr;
  std::vector<const CharacterRecord*> council;
  std::vector<const CharacterRecord*> players;
};
BulletinOrder bulletin_order(const std::vector<CharacterRecord>& characters);

// The bulletin of these character records: the king, the Valar, the Council
// of the Wise in file order, every other character from the most experienced
// down (equal experience in file order, a NaN last), then the last death
// when there is one. `date` is the 24-character clock text.
std::string bulletin_text(const std::vector<CharacterRecord>& characters, std::string_view date, bool show_logins,
                          const std::optional<std::string>& last_death);

// The Hall of Fame of the scoreboard's records of at least `min_level`; with
// no scoreboard (nullptr) only the heading.
std::string hall_of_fame_text(const std::vector<ScoreRecord>* scoreboard, std::string_view date, bool show_logins,
                              int min_level);

// The lock files of the outputs lie in the data directory, which is the
// game's alone: the outputs' own directory may be one that others write (a
// BBS's text directory), where a planted link could stand at a lock's name.
inline constexpr std::string_view kBulletinLock = "BULLETIN.LCK";
inline constexpr std::string_view kHallOfFameLock = "HALLFAME.LCK";
std::string data_lock_path(const Game& g, std::string_view name);

// Where a configured output file goes: a relative path is taken from the
// directory the configuration was read from.
std::string output_path(const Game& g, const std::string& configured);

}  // namespace tav

// "scores.json": the realm's scores for web pages, rewritten with the
// bulletins at every end of a game and every final death, whatever the
// bulletin settings. It holds only what the records hold already, and never
// a password; BBS logins only with show_logins. The README describes its
// fields for the pages that read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/death.h"
#include "door/clock.h"
#include "state/character_record.h"
#include "state/game.h"

namespace tav {

inline constexpr std::string_view kScoresFileName = "scores.json";
inline constexpr std::string_view kScoresLock = "SCORES.LCK";

// Everything the file is made of.
struct ScoresInput {
  const std::vector<CharacterRecord>* characters = nullptr;
  std::vector<bool> in_play;                        // by record index
  const std::vector<ScoreRecord>* scoreboard = nullptr;  // nullptr: none yet
  std::optional<std::string> last_death;
  std::int64_t made_epoch = 0;                      // seconds since 1970
  LocalTime made_local;
  bool show_logins = false;
  int hall_of_fame_min_level = 0;
};

// The file's text: one JSON object, characters in the bulletin's order.
std::string scores_json_text(const ScoresInput& in);

// A JSON string literal of `text`: quotes, backslashes and the like escaped,
// and only printable ASCII kept (a record may hold any byte).
std::string json_string(std::string_view text);
// A JSON number, or null for a value that is not finite.
std::string json_number(double value);

// Where the file goes: beside the bulletin when bulletins are on, otherwise
// in the game's directory (where TAVRECFG was read).
std::string scores_json_path(const Game& g);

// Reads the characters, the scoreboard and the last death and rewrites the
// file whole (mode 0644). Failures are logged; false when it was not written.
bool write_scores_file(Game& g);

}  // namespace tav

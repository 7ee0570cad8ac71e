// tavrenoth-setup DIR --maintain: the upkeep that a call's start and end do,
// run without a caller (from cron or a BBS's timed event).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "state/config.h"

namespace tav::setup {

// Purges idle characters and writes the bulletin, the Hall of Fame and the
// scores for the web, as a call started in `dir` would. Prints what it did;
// returns the exit code (0 done, 1 with the reason on standard error).
int maintain(const std::filesystem::path& dir);

// The configuration of the game directory as a call reads it at its start:
// the whole record naming a data directory, or nothing with `error` set.
std::optional<ConfigRecord> read_game_configuration(const std::filesystem::path& dir, std::string& error);

// The data directory as a call started in `dir` finds it.
std::filesystem::path data_directory_of(const std::filesystem::path& dir, const ConfigRecord& config);

// DIR --who [--json]: one line (or JSON object) per running copy of the game.
int who(const std::filesystem::path& dir, bool json);

}  // namespace tav::setup

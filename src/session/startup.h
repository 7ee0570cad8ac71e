// Start-up, the one orderly end, and shutdown.
#pragma once

#include <string>
#include <vector>

#include "state/game.h"

namespace tav {

// Runs the whole program for one caller: `args` is the argument vector
// (program path first). Returns the exit code.
int run_game(Game& g, const std::vector<std::string>& args);

// Saves the caller's character and brings the login record up to date (also
// after a final death), and closes the data files. Failures are
// logged and skipped; this never ends the program a second time.
void shutdown_game(Game& g);

// Paints the local status line: version, opening time and the caller's name.
void startup_status_line(Game& g);

// The version line: "Tavrenoth 6.1-Alpha" padded to 80 columns.
std::string version_line();
// The version number ("6.1-Alpha").
std::string version_number();

// The directory part of the program's path, with its separator ("" when none).
std::string program_directory(const std::string& argv0);

}  // namespace tav

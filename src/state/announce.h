// The help screen and the announcement line (row 3), which every node reads
// from the shared file "MESS".
#pragma once

#include <optional>
#include <string>

#include "state/game.h"

namespace tav {

void help_screen(Game& g);
// The "A" command: posts the caller's message for everybody.
void announce(Game& g, const CharacterRecord& r);
// Refreshes row 3 when the line changed or a full redraw is asked for.
void show_announcement(Game& g);

// The first line (at most max characters) of a text file; nothing when the
// file cannot be opened. Control bytes are removed.
std::optional<std::string> read_first_line(const std::string& path, std::size_t max);
// Replaces the announcement line for everybody; a failure is logged.
void write_announcement(Game& g, std::string_view text);

}  // namespace tav

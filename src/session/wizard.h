// The wizard password and wizard mode.
#pragma once

#include <string_view>

#include "state/game.h"

namespace tav {

// Sets wizard mode when the password is right, or cancels it when it is on.
// Wrong passwords count against the caller; the third locks him out.
void wizard_dialogue(Game& g, int row, bool centred);

// Whether a line of the password file accepts the entered password: the entry
// begins with the line's text, letters in any case. Blank lines accept nobody.
bool wizard_line_matches(std::string_view line, std::string_view entered);

}  // namespace tav

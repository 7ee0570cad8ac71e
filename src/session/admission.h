// Admission of a caller at start-up.
#pragma once

#include <string>
#include <string_view>

#include "session/game.h"

namespace tav {

// Admits the caller or refuses him (which ends the program in order).
void admit_caller(Game& g);

// Whether a line of the refused-names file names this user: the user name
// begins with the line's text, letters in any case. Blank lines name nobody.
bool refused_by(std::string_view line, std::string_view user_name);

}  // namespace tav

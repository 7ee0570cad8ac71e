// The scoreboard file read whole, for the lists that show it.
#pragma once

#include <vector>

#include "character/death.h"
#include "state/game.h"

namespace tav {

// Every whole record of the scoreboard: 0; `file_result::kNoSuchFile` when
// there is no scoreboard yet; or the open's or the read's failure code.
int read_scoreboard(Game& g, std::vector<ScoreRecord>& out);

}  // namespace tav

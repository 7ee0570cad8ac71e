// What this copy tells the tools that ask who plays where (the status
// channel, door/status_channel.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/game.h"

namespace tav {

// Starts answering on this copy's status channel in the data directory;
// once the data paths are known. A copy that cannot listen plays on.
void open_status_channel(Game& g);

// The answer: one line of tab-separated fields, each printable ASCII:
//   node ("local" for a local game), BBS user, character ("" before one is
//   chosen), level, place, x, y, seconds since the caller's last key, doing.
std::string status_line(Game& g, std::int64_t idle_ms);

// What each Doing (and a sysop chat) is called in the answer.
std::string_view doing_text(const Game& g);

}  // namespace tav

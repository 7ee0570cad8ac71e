// Who plays where: the answers of every running copy of the game on its
// status channel, as a table for the sysop and as JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "door/status_channel.h"

namespace tav {

// One running copy as it answered (or did not).
struct CopyStatus {
  int pid = 0;
  bool answering = false;
  std::string node;       // a node number, or "local"
  std::string user;       // the BBS user
  std::string character;  // "" before a character is chosen
  std::string level, place, x, y;
  long idle_seconds = 0;  // since the caller's last key
  std::string doing;
};

// How long a copy is given to answer.
inline constexpr int kWhoTimeoutMs = 1000;

// Why this process may not ask the copies of this data directory (they
// answer the game's own account and root only); nothing when it may.
std::optional<std::string> who_refusal(const std::string& data_directory);

// Every running copy of the game whose data directory this is.
std::vector<CopyStatus> who_plays(const std::string& data_directory);
// The same from replies already had.
std::vector<CopyStatus> copy_statuses(const std::vector<CopyReply>& replies);

// A table, one line per copy under a heading; "not answering" for a copy
// that did not answer in time.
std::string who_text(const std::vector<CopyStatus>& copies);
// A JSON array of objects: node, pid, user, character, level, place, x, y,
// idle_seconds, doing (numbers as numbers; null where not known).
std::string who_json(const std::vector<CopyStatus>& copies);

}  // namespace tav

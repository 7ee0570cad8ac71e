// Accounts of the machine, for log lines a sysop can act on (a BBS may run
// the game as another account than the one that set it up) and for the tools
// that work on a game directory without a caller: a file they make must
// belong to the account the game runs as, or the game could not open it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav {

// The account a path belongs to (its owner's user id); nothing when the
// path cannot be looked at.
std::optional<unsigned> owner_of(const std::string& path);
// The account this process acts as (its effective user id).
unsigned this_account();
// The account's name, or its number when it has none.
std::string account_name(unsigned account);

// The account this process runs as: its name, or its number when it has none.
std::string running_account();

// Why `path` cannot be opened for reading (and writing, when asked) just
// now, as the system says it ("Permission denied"), or "not a regular file";
// "" when nothing stands in the way. Looked at without opening it, so that a
// FIFO put in its place cannot hold the caller.
std::string read_failure_reason(const std::string& path, bool for_writing = false);

// " (PATH: REASON; running as ACCOUNT)", appended to a log line about a file
// the game could not open.
std::string failure_suffix(std::string_view path, std::string_view reason);

}  // namespace tav

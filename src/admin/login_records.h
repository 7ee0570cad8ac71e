// The login-record file ("PLAYERS"): one LoginRecord per BBS caller who has
// played, shared by every node. Every change is a read-change-write under the
// file's write lock, so no node's or the wizard's change is lost and a new
// caller's slot is never given twice.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace tav {

// Positions are 16-bit in the game state, so the file holds at most this many.
inline constexpr int kMaxLoginRecords = 32767;

// The record of a caller who has none on file yet.
LoginRecord new_login_record(std::string_view name);

// Index of the first record named `name`, both compared in printable ASCII
// as they are shown (−1 when there is none, or no file); the record is
// copied to `out` when found.
int find_login_record(Game& g, std::string_view name, LoginRecord& out);

// End-of-game update of the caller's record (remote mode only): today's date,
// the time the game ended, one more game and the minutes played; a lockout or
// a count of wrong wizard passwords written meanwhile is kept. Failures are
// logged and otherwise ignored.
void update_login_record(Game& g);

// Counts one wrong wizard password, locking the caller out at the third. In
// remote mode the count goes on file at once, added to what the file holds;
// the in-memory record follows the file.
void count_wrong_wizard_password(Game& g);

// The wizard's screen: list the records, show one, reset, delete, lock out or
// unlock it.
void login_records_editor(Game& g);

}  // namespace tav

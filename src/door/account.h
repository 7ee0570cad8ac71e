// Accounts of the machine, for the tools that work on a game directory
// without a caller: a file they make must belong to the account the game runs
// as, or the game could not open it.
#pragma once

#include <optional>
#include <string>

namespace tav {

// The account a path belongs to (its owner's user id); nothing when the
// path cannot be looked at.
std::optional<unsigned> owner_of(const std::string& path);
// The account this process acts as (its effective user id).
unsigned this_account();
// The account's name, or its number when it has none.
std::string account_name(unsigned account);

}  // namespace tav

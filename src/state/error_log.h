// The error log: the wizard's record of problems the game could not fix. Each
// entry is three lines: "<user> / <clock text>", the message, an empty line.
#pragma once

#include <string>
#include <string_view>

#include "door/clock.h"

namespace tav {

// The bytes of one entry; a message ending in a line feed loses that one.
// Only printable ASCII, CR and LF go into the log: every other byte of the
// name and the message is dropped.
std::string error_log_entry(std::string_view user_name, const LocalTime& when, std::string_view message);

// Appends one entry to the log at `path`, creating it when missing, with one
// write so that entries of several nodes never mix. An entry that cannot be
// written is lost without a word: the caller carries on.
void append_error_log(const std::string& path, std::string_view user_name, const LocalTime& when,
                      std::string_view message);

}  // namespace tav

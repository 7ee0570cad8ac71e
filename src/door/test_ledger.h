// A ledger of what crosses between nodes (gold into and out of the pool,
// effects sent and received, saves of the own record), kept only so that a
// soak of many nodes can prove afterwards that nothing was lost or made.
// A build with the tests writes one line per event into the file
// $TAVRENOTH_LEDGER/<process id> when that variable names a directory; any
// other build, and a run without the variable, writes nothing.
//
// A step that changes a shared file notes its intent before the write and
// "ok" after it, so that a process killed between the two leaves an intent
// without its "ok": the one step whose outcome the checker must allow both
// ways.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// Appends `line` and a line feed, with one write.
void ledger_note(std::string_view line);

// The line of an effect: "<kind> <code> <argument1> <argument2> <name>", the
// arguments exact ("sent" by the sender, "got" by the receiver).
std::string ledger_effect(std::string_view kind, int code, double argument1, double argument2,
                          std::string_view name);

}  // namespace tav

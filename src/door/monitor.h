// The end-of-call reports of the MONITOR kind: the points file and the
// monitor program, which takes the game's place.
#pragma once

#include <functional>

#include "door/clock.h"
#include "door/door.h"

namespace tav {

// Writes "points<node>.dor" (two CR LF lines: the time of day and the
// points) in the current directory; only when the monitor is present.
// Failures are not reported.
void write_points_file(const DoorSession& session, Clock& clock, int node, unsigned points);

// Starts "MONITOR1.EXE" from the current directory in the game's place, with
// the node as its argument, by its path (no search, no shell). `before` runs
// first, once the program is found, so the game can save and close. Returns
// only when the monitor is absent or the program cannot be started.
void run_monitor_program(const DoorSession& session, int node, const std::function<void()>& before);

}  // namespace tav

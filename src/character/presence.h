// Who is in the game. A record's `status` says only what its last writer
// meant, and a copy can die without writing it back; the truth is a lock. A
// running copy holds an exclusive lock on its slot's presence byte of the
// character file for as long as it plays that character, and the kernel
// drops the lock when the process ends, however it ends. Presence is only
// tested or taken without waiting, never waited for.
#pragma once

#include <cstdint>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// The presence byte of slot i, far beyond the data (and the deny-write
// marker), so that no other lock covers it.
inline constexpr std::int64_t kPresenceBase = 0x50000000;
inline constexpr std::int64_t presence_offset(int index) { return kPresenceBase + index; }

// Takes the presence of slot `index` for this copy (giving up any slot it
// held before); false when another copy plays that character.
bool take_presence(Game& g, int index);
// Gives up this copy's presence (the character has been saved at the end).
void release_presence(Game& g);

// Whether a copy other than this one plays the character in slot `index`
// (this copy's own slot is the one it has presence on, or its character in
// play). One system call, no wait.
bool played_elsewhere(Game& g, int index);

// The same for the scans of every turn, which must not cost a system call
// per other player: another slot's presence is asked at most once a second
// (on the game's clock), and of the answers older than that at most
// kPresenceReasksPerScan are asked again in one scan (`reasks` counts them).
// A slot whose record's status changed since is asked at once. A character
// whose node died may so count as playing a little longer: whoever acts on it
// (a fight) asks again.
inline constexpr int kPresenceReasksPerScan = 1;
inline constexpr std::int64_t kPresenceAnswerMs = 1000;
bool counts_as_in_game_lately(Game& g, const CharacterRecord& r, int index, int& reasks);

// Whether the record at `index` counts as a character in the game: a `status`
// other than Off that a running copy stands behind (this copy for its own
// slot). A status whose copy is gone is stale and counts as Off.
bool counts_as_in_game(Game& g, const CharacterRecord& r, int index);

}  // namespace tav

#include "character/presence.h"

namespace tav {

namespace {
// How long an answer about another slot is taken as still true.
constexpr std::int64_t kPresenceAnswerMs = 2000;
}  // namespace

bool take_presence(Game& g, int index) {
  OpenFiles& files = g.files;
  if (files.presence_slot == index && files.presence_file.is_open()) return true;
  release_presence(g);
  files.presence_file.path = g.call.paths[kCharacters];
  if (shared_open(files.presence_file, kModeSharedWrite, true, false) != 0) return false;
  if (!try_lock_byte(files.presence_file, presence_offset(index))) {
    shared_close(files.presence_file);
    return false;
  }
  files.presence_slot = static_cast<std::int16_t>(index);
  return true;
}

void release_presence(Game& g) {
  shared_close(g.files.presence_file);  // the lock goes with the open
  g.files.presence_slot = -1;
}

bool played_elsewhere(Game& g, int index) {
  if (index < 0) return false;
  if (index == g.files.presence_slot || index == g.play.character_index) return false;
  auto& seen = g.files.presence_seen;
  if (seen.size() <= static_cast<std::size_t>(index)) seen.resize(static_cast<std::size_t>(index) + 1, {false, -1});
  auto& [held, when] = seen[static_cast<std::size_t>(index)];
  const std::int64_t now = g.clock.monotonic_ms();
  if (when >= 0 && now - when < kPresenceAnswerMs && now >= when) return held;
  // Any open of the file but the presence open answers; the running copy's
  // own presence would look like another copy's through it, hence the test
  // of the own slot above.
  SharedFile& probe = g.files.character_file;
  const ByteLock answer = probe_byte(probe, presence_offset(index));
  // Unknown (no lock support): the stored status is all there is to go by.
  held = answer != ByteLock::Free;
  when = now;
  return held;
}

bool counts_as_in_game(Game& g, const CharacterRecord& r, int index) {
  if (r.status == kStatusOff || r.name == kFreeSlot) return false;
  if (index == g.files.presence_slot || index == g.play.character_index) return true;
  return played_elsewhere(g, index);
}

}  // namespace tav

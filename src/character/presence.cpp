#include "character/presence.h"

#include <string>

#include "state/error_log.h"

namespace tav {

bool take_presence(Game& g, int index) {
  OpenFiles& files = g.files;
  if (files.presence_slot == index && files.presence_file.is_open()) return true;
  release_presence(g);
  files.presence_file.path = g.call.paths[kCharacters];
  // The caller hears that the character is in the game; when it is the file
  // that failed, the sysop reads why in the log.
  if (int result = shared_open(files.presence_file, kModeSharedWrite, true, false); result != 0) {
    log_error(g, "ERROR - Can't open " + files.presence_file.path + " to mark a character in play (" +
                     std::to_string(result) + ")");
    return false;
  }
  if (!try_lock_byte(files.presence_file, presence_offset(index))) {
    if (probe_byte(g.files.character_file, presence_offset(index)) != ByteLock::HeldElsewhere)
      log_error(g, "ERROR - Can't lock " + files.presence_file.path + " to mark a character in play");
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
  // Any open of the file but the presence open answers; the running copy's
  // own presence would look like another copy's through it, hence the test
  // of the own slot above. Without lock support the stored status is all
  // there is to go by.
  return probe_byte(g.files.character_file, presence_offset(index)) != ByteLock::Free;
}

bool counts_as_in_game(Game& g, const CharacterRecord& r, int index) {
  if (r.status == kStatusOff || r.name == kFreeSlot) return false;
  if (index == g.files.presence_slot || index == g.play.character_index) return true;
  return played_elsewhere(g, index);
}

bool counts_as_in_game_lately(Game& g, const CharacterRecord& r, int index, int& reasks) {
  if (r.status == kStatusOff || r.name == kFreeSlot || index < 0) return false;
  if (index == g.files.presence_slot || index == g.play.character_index) return true;
  std::vector<PresenceAnswer>& answers = g.files.presence_answers;
  if (answers.size() <= static_cast<std::size_t>(index)) answers.resize(static_cast<std::size_t>(index) + 1);
  PresenceAnswer& a = answers[static_cast<std::size_t>(index)];
  const std::int64_t now = g.clock.monotonic_ms();
  const bool fresh = a.valid && a.status == r.status && now - a.asked_ms < kPresenceAnswerMs && now >= a.asked_ms;
  const bool changed = !a.valid || a.status != r.status;
  if (fresh || (!changed && reasks >= kPresenceReasksPerScan)) return a.playing;
  if (!changed) ++reasks;
  a = {now, r.status, played_elsewhere(g, index), true};
  return a.playing;
}

}  // namespace tav

// The wizard's character editor: every field of one character on one screen,
// each changed by its own key.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// With `own`, edits the caller's character in play and hands it back at
// Enter; true when it changed. Nothing is written: the record in memory goes
// to the file with its next save (`record_changed` is left as it was, so the
// caller's next key is not dropped for the edit). With nullptr,
// lists the character file and edits the character picked until the wizard
// leaves the list. A character saved from the file gets only the fields the
// wizard changed, written over the record as it is on file then, with status
// Off; one that another copy plays can be looked at but not saved or
// deleted. Returns false then.
bool edit_character(Game& g, CharacterRecord* own);

}  // namespace tav

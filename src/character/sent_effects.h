// Effects that other copies send into the record of the character this copy
// plays. The running copy holds its record in memory and writes it back
// whole; at every turn start, and under the record's lock before every write
// of it, it takes over what another copy wrote into the file's pending-effect
// fields, so that nothing sent to a character in play is overwritten.
#pragma once

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// Takes over into `r`, the character in play, what another copy wrote into
// `on_file`, its record as the file holds it now: an effect code 3 to 11 with
// its arguments goes into the record's own fields when they are free, and
// otherwise waits among the held effects for a turn start (the fields are
// taken while another effect waits there or a fight between players keeps
// its count in them). A bump off the Valar's post brings the new type at
// once, so that the Valar's type is never written back.
void take_over_sent_effects(Game& g, CharacterRecord& r, const CharacterRecord& on_file);

// Whether the effect fields of `on_file`, this copy's own record as the file
// holds it now, are what this copy already knows of: what it wrote there or
// has taken over (and may have delivered since in memory), not a new effect
// from another copy.
bool effect_known_on_file(const Game& g, const CharacterRecord& on_file);

// The turn start's take-over: reads the own record and takes over; then the
// first held effect moves into the record's fields when they are free.
void receive_sent_effects(Game& g, CharacterRecord& r);

// The write of the own record `index`: under its lock the file's record is
// read again, what another copy sent is taken over into the record in play
// (`g.play.record`), and `r` is written with it. 0 or the failing
// `file_result` code.
int save_own_record(Game& g, const CharacterRecord& r, int index);

}  // namespace tav

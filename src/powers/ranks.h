// The steps between the ranks: the throne of the Lord's Chamber, the Holy
// Grail and the Valar's post. The rank is part of the class code `type`:
// 11 to 19 a king, above 20 the Council of the Wise, 99 the one Valar.
#pragma once

#include "character/void_record.h"
#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// An adventurer with a crown in the Lord's Chamber takes the throne, unless
// the king sits on it or is in the game; an absent king is deposed. The new
// king is saved at once, the coronation announced, and every energy void
// wiped out. Does nothing for any rank but an adventurer's.
void claim_throne(Game& g, CharacterRecord& r);

// Where the Grail moves when it is found: a point of its grid (draws: x, y).
// Its finder moves it at once, before beholding it.
VoidRecord new_grail_place(Game& g);

// The Holy Grail found at a turn start (and moved already): a lesson for an
// adventurer or a king, nothing for a Valar or Ex-Valar, and for the Council
// the trial that makes a member Valar (bumping the old one) or reduces him to
// nothing. The character is saved before the outcome is shown.
void behold_grail(Game& g, CharacterRecord& r);

// Effect 11: the Valar's post went to a newcomer; back to the Council.
void lose_valar_rank(Game& g, CharacterRecord& r);

}  // namespace tav

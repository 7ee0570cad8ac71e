// Commands shared by the main loop's prompt and the Wormholes' prompt.
#pragma once

#include "state/character_record.h"
#include "state/game.h"
#include "session/world.h"

namespace tav {

// The keys that only show something or change a setting: "P" players, "Q"
// quit, "Y" statistics, "~" and Ctrl-_ the wizard, Ctrl-L redraw, Ctrl-T no
// time-out. Each returns to the prompt (unless the caller quits).
Next display_command(Game& g, CharacterRecord& r, char key);

// The cloak's price: 3 mana while there is more than that, else it falls.
void charge_cloak(Game& g, CharacterRecord& r);

// Resting's energy and poison: energy back by a fifteenth of its maximum and
// a little more, poison down by 0.01.
void rest_energy(CharacterRecord& r);

}  // namespace tav

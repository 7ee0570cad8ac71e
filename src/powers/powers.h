// The royal and Valar powers: the king's Decree menu (transport, curse,
// energy void, bestow, the gold pool) and the Intervene menu of the Council,
// the Ex-Valar, the Valar and the wizard (heal, seek the Grail, throw a
// monster, relocate, bless, vaporize). An action on another character is
// sent as a pending effect that the target's own copy delivers.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/character_record.h"
#include "state/game.h"

namespace tav {

// The powers for the key pressed: "D" opens the Decree menu for a king
// (types 11 to 19) in the Lord's Chamber, "I" the Intervene menu for a rank
// above 20; in wizard mode the key alone decides. Any other caller or key
// does nothing.
void use_powers(Game& g, CharacterRecord& r, char key);

// What came of sending an effect.
enum class Sending {
  Sent,     // written into the target's record
  Pending,  // the target has an effect pending already
  Gone,     // the slot no longer holds that character
  Busy,     // its lock was not had in time (its node stopped while writing it)
};

// Writes effect `code` with its arguments into the record in slot `index`,
// which must still hold the character `name`, under that record's lock and
// only when nothing is pending there; a relocation of a character not in the
// game also moves it at once. Only the fields that change are written.
Sending send_effect(Game& g, int index, std::string_view name, std::int16_t code, double argument1 = 0,
                    double argument2 = 0);

}  // namespace tav

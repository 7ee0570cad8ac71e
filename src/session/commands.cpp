/*
 * Carries out the cloak's upkeep, resting's recovery and the prompt's display-only keys, all on
 * the character record in memory and the game's screen flags. display_command always answers
 * Next::Prompt, so none of these keys costs a turn; quitting leaves through end_session instead.
 * The "Y" toggle either clears the rows from 8 down or sets redraw_stats so the statistics screen
 * is drawn whole.
 */
#include "session/commands.h"

#include <algorithm>
#include <limits>

#include "screens/player_list.h"
#include "screens/stats_screen.h"
#include "session/wizard.h"

namespace tav {

void charge_cloak(Game& g, CharacterRecord& r) {
  if (r.status != kStatusCloaked) return;
  if (r.mana > 3) {
    r.mana -= 3;
  } else {
    // With 3 mana or less nothing is charged; the cloak drops, and record_changed asks for the
    // record to be written.
    r.status = kStatusInGame;
    g.play.record_changed = true;
  }
}

void rest_energy(CharacterRecord& r) {
  std::int64_t full = static_cast<std::int64_t>(r.max_energy) + r.shield;
  // Example: max_energy 300, shield 0, level 9, energy 100 gives 100 + 20 + 3 + 2 = 125, then
  // capped at the full 300.
  std::int64_t energy = r.energy + full / 15 + r.level / 3 + 2;
  energy = std::min(energy, full);
  // The sum is worked in 64 bits, so it is clamped back into the 32-bit field.
  r.energy = static_cast<std::int32_t>(std::clamp<std::int64_t>(energy, INT32_MIN, INT32_MAX));
  // Worked in double and stored as float, so the hundredths fall as they always have.
  if (r.poison > 0) r.poison = static_cast<float>(r.poison - 0.01);
}

namespace {
void quit(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  if (r.level == 0) {
    d.set_attributes({1, 35});
    d.print_at(4, 0, "Characters less than level 1 will not be saved.");
  }
  d.set_attributes({0, 30, 42});
  d.print_at(5, 0, "Are you sure you want to QUIT now (Y/N)? ");
  d.set_attributes({0});
  // Set so the turn counts a message as shown and the rows keep the question.
  g.screen.message_shown = true;
  if (d.get_key("NY", false) == 'Y') end_session(g);
}

void toggle_stats(Game& g, CharacterRecord& r) {
  if (g.screen.stats_shown) {
    clear_rows_from(g, 8);
    g.screen.stats_shown = false;
  } else {
    g.screen.redraw_stats = true;
    stats_screen(g, r);
  }
}
}  // namespace

Next display_command(Game& g, CharacterRecord& r, char key) {
  Door& d = g.door;
  switch (key) {
    case 'P':
      list_players(g, r);
      break;
    case 'Q':
      quit(g, r);
      break;
    case 'Y':
      toggle_stats(g, r);
      break;
    case '~':
    case 31:  // Ctrl-_
      wizard_dialogue(g, 4, false);
      g.screen.message_shown = true;
      break;
    case 12:  // Ctrl-L
      new_screen(g);
      g.screen.redraw_panel = true;
      break;
    case 20:  // Ctrl-T
      d.set_attributes({5, 1, 34, 43});
      d.print_at(4, 0, "Timeout suspended");
      d.set_attributes({0});
      d.short_timeout = false;
      g.screen.message_shown = true;
      break;
    default:
      break;
  }
  return Next::Prompt;
}

}  // namespace tav

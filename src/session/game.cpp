/*
 * Clears and redraws the screen, and ends the session. end_session throws EndSession, so
 * forced_return and unrecoverable_error never return normally. new_screen sets the redraw flags so
 * that the next panel and menu are drawn whole.
 */
#include "session/game.h"

#include <string>

namespace tav {

void new_screen(Game& g) {
  g.door.clear_screen();
  g.door.cursor_to(0, 0);
  g.redraw_panel = true;
  g.redraw_menu = true;
  g.message_shown = false;
}

void end_session(Game&) { throw EndSession{}; }

void clear_rows_from(Game& g, int row) {
  Door& d = g.door;
  d.cursor_to(0, row);
  // Blanks each row from `row` through 22, then puts the cursor back at `row`.
  for (int r = row; r <= 22; ++r) {
    d.clear_to_eol();
    d.send_string("\r\n");
  }
  d.cursor_to(0, row);
}

void forced_return(Game& g) {
  Door& d = g.door;
  d.cursor_to(0, 22);
  d.clear_to_eol();
  // With the carrier gone the text is skipped, but the pause and the end still follow.
  if (d.poll_connection() != key::CarrierLost) {
    d.set_attributes({30, 41});
    d.print_text("Because of an error, I am forced to return you to Reality...");
    d.set_attributes({0});
  }
  d.pause_seconds(5);
  end_session(g);
}

void unrecoverable_error(Game& g, std::string_view path, int result) {
  g.door.local_clear();
  std::string text = "An unrecoverable error has occured reading " + std::string(path) + ". (" +
                     std::to_string(result) + ")\r\n";
  log_error(g, text);
  g.door.local_puts(text);
  g.door.pause_seconds(5);
  forced_return(g);
}

}  // namespace tav

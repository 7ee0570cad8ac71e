#include "state/game.h"

#include "door/monitor.h"

#include <string>

namespace tav {

void new_screen(Game& g) {
  g.door.clear_screen();
  g.door.cursor_to(0, 0);
  g.screen.redraw_panel = true;
  g.screen.redraw_menu = true;
  g.screen.message_shown = false;
}

void end_session(Game&) { throw EndSession{}; }

void clear_rows_from(Game& g, int row) {
  Door& d = g.door;
  d.cursor_to(0, row);
  for (int r = row; r <= 22; ++r) {
    d.clear_to_eol();
    d.send_string("\r\n");
  }
  d.cursor_to(0, row);
}

void clear_message_rows(Game& g) {
  if (!g.screen.message_shown) return;
  g.door.cursor_to(0, 4);
  g.door.clear_to_eol();
  g.door.cursor_to(0, 5);
  g.door.clear_to_eol();
  g.screen.message_shown = false;
}

void draw_menu_list(Game& g, const MenuItems& items) {
  for (const auto& [key, rest] : items) {
    g.door.set_attributes({1, 33});
    g.door.print_text(key);
    g.door.set_attributes({37});
    g.door.print_text(rest);
  }
  g.door.set_attributes({0});
}

std::int32_t usable_gem_value(Game& g) {
  const std::int32_t value = g.call.config.gem_value;
  if (value > 0) return value;
  if (!g.call.gem_value_logged) {
    g.call.gem_value_logged = true;
    log_error(g, "ERROR - gem_value " + std::to_string(value) + " in TAVRECFG: no gold is turned into gems");
  }
  return 0;
}

void command_prompt(Game& g, int row, int column) {
  Door& d = g.door;
  d.set_attributes({1, 33});
  if (!d.session.remote()) {
    d.print_at(row, column, "[]=>");
  } else {
    d.print_at(row, column, "[");
    std::int32_t now = d.time_of_day();
    if (now < d.session.start_time) now += 86400;
    std::int64_t left = static_cast<std::int64_t>(d.session.logoff_time) - now;
    if (left < 300)
      d.set_attributes({5, 31});
    else
      d.set_attributes({1, 36});
    d.print_text(std::to_string(left / 60));
    d.set_attributes({1, 33});
    d.print_text("]=>");
  }
  d.set_attributes({0});
  d.clear_to_eol();
}

char get_command_key(Game& g, int ring) {
  if (ring == 5 || ring == -5) {
    g.door.get_key(" ", true);
    return static_cast<char>('1' + g.rng.draw_mod(9));
  }
  return g.door.get_key(" ", true);
}

void write_bulletins(Game& g) {
  // The scores for the web are written whatever the bulletin settings.
  if (g.hooks.bulletin_writer) g.hooks.bulletin_writer(g);
}

void forced_return(Game& g) {
  Door& d = g.door;
  // Without cursor control (a failure before the terminal is known) the
  // text still stands on a line of its own.
  if (d.cursor_to(0, 22) != 0) d.send_string("\r\n");
  d.clear_to_eol();
  if (d.poll_connection() != key::CarrierLost) {
    d.set_attributes({30, 41});
    d.print_text(kForcedReturnText);
    d.set_attributes({0});
    // The line ends, so the BBS's next output cannot write over it.
    d.send_string("\r\n");
  }
  d.pause_seconds(5);
  // A time monitor gets its points file and its program back in the game's
  // place; the character and the login record are saved and the files
  // closed first, since the game does not come back.
  write_points_file(d.session, g.clock, g.call.node_number, 0);
  run_monitor_program(d.session, g.call.node_number, [&g] {
    if (g.hooks.save_and_close) g.hooks.save_and_close(g);
    g.door.terminal().flush();
  });
  end_session(g);
}

void unrecoverable_error(Game& g, std::string_view path, int result, std::string_view log_detail) {
  g.door.local_clear();
  const std::string line =
      "An unrecoverable error has occured reading " + std::string(path) + ". (" + std::to_string(result) + ")";
  const std::string text = line + "\r\n";
  log_error(g, line + std::string(log_detail) + "\r\n");
  g.door.local_puts(text);
  g.door.pause_seconds(5);
  forced_return(g);
}

}  // namespace tav

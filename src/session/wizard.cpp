#include "session/wizard.h"

#include <string>

#include "character/character_file.h"
#include "admin/login_records.h"

namespace tav {

bool wizard_line_matches(std::string_view line, std::string_view entered) { return line_accepts(line, entered); }

namespace {
void show(Game& g, int row, bool centred, std::string_view text) {
  g.door.set_attributes({1, 34, 47});
  if (centred)
    g.door.print_centered(row, text);
  else
    g.door.print_at(row, 0, text);
  g.door.set_attributes({0});
}
}  // namespace

void wizard_dialogue(Game& g, int row, bool centred) {
  Door& d = g.door;
  g.screen.redraw_panel = true;
  if (g.call.wizard_mode) {
    show(g, row, centred, "Wizard mode cancelled");
    g.call.wizard_mode = false;
    d.session.logoff_time = g.call.saved_logoff_time;
    return;
  }
  d.cursor_to(centred ? 29 : 0, row);
  std::string entered = d.read_password("Password: ", 99);

  SharedFile f(g.call.paths[kWizPass]);
  int result = shared_open(f, 0, false, false);
  if (result != 0 && result != -3) unrecoverable_error(g, f.path, result);
  bool matched = false;
  if (result == 0) {
    std::string line;
    while (!matched && shared_read_line(f, line, 98)) matched = wizard_line_matches(line, entered);
    shared_close(f);
  }
  // The log never holds a password, right or wrong: it shows as asterisks.
  std::string masked(entered.size(), '*');
  if (matched) {
    g.call.wizard_mode = true;
    d.cursor_to(0, row);
    d.clear_to_eol();
    show(g, row, centred, "Wizard mode set");
    log_error(g, "USER CHANGED TO WIZARD MODE USING " + masked);
    g.call.saved_logoff_time = d.session.logoff_time;
    d.session.logoff_time += 36000;
    return;
  }
  // The count (and a lockout at the third) goes on file at once, so leaving
  // the game before a character is chosen does not forget it.
  count_wrong_wizard_password(g);
  log_error(g, "ATTEMPT TO BECOME WIZARD - FAILED ATTEMPTED (" + masked + ")");
  if (g.call.login.bad_wizard_passwords >= 3) {
    g.call.login.locked_out = true;
    log_error(g, "THIS PLAYER LOCKED OUT - 3 BAD WIZARD PASSWORDS ATTEMPTED");
    end_session(g);
  }
}

}  // namespace tav

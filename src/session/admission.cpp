#include "session/admission.h"

#include "character/character_file.h"

namespace tav {

bool refused_by(std::string_view line, std::string_view user_name) { return line_accepts(line, user_name); }

namespace {
[[noreturn]] void refuse(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({31});
  d.print_text("The Tavrenoth privileges for the account '" + printable(g.user_name) + "' have been revoked.\r\n");
  d.print_text("Contact the wizard " + printable(g.config.wizard_name) + " for further information.\r\n");
  d.set_attributes({0});
  log_error(g, "Locked out user tried to play");
  end_session(g);
}

bool named_in_refused_file(Game& g) {
  SharedFile f(g.paths[kEnemy]);
  if (shared_open(f, 0, false, false) != 0) return false;
  std::string line;
  bool refused = false;
  while (!refused && shared_read_line(f, line, 80)) refused = refused_by(line, g.user_name);
  shared_close(f);
  return refused;
}
}  // namespace

void admit_caller(Game& g) {
  // A local caller has no login record and no time limits; the refused-names
  // file applies to everybody.
  if (g.login.locked_out) refuse(g);
  if (named_in_refused_file(g)) refuse(g);
}

}  // namespace tav

#include "screens/character_list.h"

#include <cstdio>

#include "character/character_file.h"

namespace tav {

namespace {
constexpr int kLastListRow = 21;
}  // namespace

void list_characters(Game& g, bool clear_first, int start_row) {
  Door& d = g.door;
  if (clear_first)
    new_screen(g);
  else
    clear_rows_from(g, start_row);
  g.screen.redraw_stats = true;
  d.set_attributes({36});
  d.print_at(start_row, 0, "Current characters on file are:");
  d.set_attributes({1, 37});
  // The callers' BBS names only where the sysop shows them, or to the wizard.
  const bool logins = g.call.config.show_logins || g.call.wizard_mode;
  int r = start_row;
  for (const CharacterRecord& c : show_all_characters(g)) {
    if (c.name == kFreeSlot) continue;
    ++r;
    char line[160];
    if (logins)
      std::snprintf(line, sizeof line, "%-20s Login: %-30s Level:%5d Type:%3s", printable(c.name).c_str(),
                    printable(c.login).c_str(), static_cast<int>(c.level), name_of_type('s', c.type).c_str());
    else
      std::snprintf(line, sizeof line, "%-20s Level:%5d Type:%3s", printable(c.name).c_str(),
                    static_cast<int>(c.level), name_of_type('s', c.type).c_str());
    d.print_at(r, 0, line);
    // The screen is full at row 21: the pause stands on row 22, below it.
    if (r >= kLastListRow) {
      d.more_prompt(22);
      r = start_row + 1;
      clear_rows_from(g, start_row + 1);
    }
  }
  d.set_attributes({0});
  if (clear_first) {
    d.more_prompt(22);
    new_screen(g);
  }
}

}  // namespace tav

/*
 * Shows the help screen and keeps the one-line announcement that every node shares. announce reads
 * the caller's text and write_announcement replaces the shared file. show_announcement reads the
 * file back through the game's cached reader and redraws row 3 only when the text differs from
 * last_announcement or a panel redraw is pending. read_first_line is the plain, uncached read of
 * such a file.
 */
#include "state/announce.h"

namespace tav {

std::optional<std::string> read_first_line(const std::string& path, std::size_t max) {
  SharedFile f(path);
  // A file that cannot be opened gives nothing, while an open file without a line gives an empty
  // string.
  if (shared_open(f, 0, true, false) != 0) return std::nullopt;
  std::string line;
  if (!shared_read_line(f, line, max)) line.clear();
  shared_close(f);
  return printable(line);
}

void write_announcement(Game& g, std::string_view text) {
  const std::string& path = g.call.paths[kMess];
  // The line only informs the other nodes: a failure is logged and whatever
  // was announced goes on.
  if (!replace_file(path, text, path + ".LCK")) log_error(g, "Could not write the message file " + path);
}

void help_screen(Game& g) {
  Door& d = g.door;
  d.set_attributes({1, 37, 44});
  // The help covers the whole screen, so the new_screen at the end has everything redrawn.
  clear_rows_from(g, 0);
  d.print_centered(0, "Tavrenoth Help Screen");
  d.print_at(2, 0, "COMMAND HELP");
  // Rows 13 and 16 are left blank to space the groups apart.
  static constexpr std::pair<int, const char*> kLines[] = {
      {3, "Move       - Moves to a specific (X,Y) location.  Limited to area within a"},
      {4, "             normal move."},
      {5, "Players    - Show a list of active characters."},
      {6, "Announce   - Displays a message on the screen.  Stays until another message"},
      {7, "             is sent."},
      {8, "Your stats - Toggles extra status display on & off."},
      {9, "Quit       - Quits the game.  Only save characters over level 1."},
      {10, "Cloak      - Casts a cloaking spell.  Monsters cannot find you.  You can't"},
      {11, "             find anything either."},
      {12, "Teleport   - Like Move, but uses mana.  Allows you to move further distances."},
      {14, "Make sure the NUM LOCK is on.  Use the arrow keys to move the maximum in the"},
      {15, "direction the arrow points."},
      {17, "^T disables timeouts.  Any key restarts."},
      {18, "^L Redraws the screen."},
      {19, "Space bar will rest you."},
      {20, "Press F will call a monster."},
  };
  for (const auto& [row, text] : kLines) d.print_at(row, 0, text);
  d.set_attributes({0});
  clear_rows_from(g, 22);
  d.more_prompt(23);
  new_screen(g);
}

void announce(Game& g, const CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({30, 42});
  d.print_at(4, 0, "Message: ");
  d.set_attributes({0});
  g.screen.message_shown = true;
  // A name of at most 20 characters, plus the 2 of ": ", plus 58 keeps the posted line within 80
  // characters.
  std::string text = d.read_line(58);
  // An empty message empties the file, which clears the line for everybody.
  write_announcement(g, text.empty() ? std::string() : r.name + ": " + text);
  // The poster sees the message at once instead of on the next refresh.
  show_announcement(g);
}

void show_announcement(Game& g) {
  Door& d = g.door;
  std::optional<std::string> line = g.files.announcement.first_line(g.call.paths[kMess], 99);
  // The cached line is filtered again, so the row never shows control bytes, however the file was
  // written.
  if (line) line = printable(*line);
  if (!line || line->empty()) {
    // Blank the row only when something may stand on it.
    if (!g.screen.last_announcement.empty() || g.screen.redraw_panel) {
      d.cursor_to(0, 3);
      d.clear_to_eol();
    }
    // Forgetting the last line means a later announcement with the same text is drawn again.
    g.screen.last_announcement.clear();
    return;
  }
  // An unchanged line is not sent again, so a refresh on every turn costs nothing when nobody
  // posts.
  if (*line != g.screen.last_announcement || g.screen.redraw_panel) {
    d.cursor_to(0, 3);
    d.set_attributes({1, 33, 44});
    d.clear_to_eol();
    g.screen.last_announcement = *line;
    d.send_string(*line);
    d.set_attributes({0});
  }
}

}  // namespace tav

/*
 * Runs the wizard's examine menu. A loop draws six lettered items, reads one command key and hands
 * off to the character editor, the monster and character lists, the login-record editor, the
 * scoreboard or the grail view. Enter ends the loop and leaves a fresh screen. The scoreboard view
 * reads the whole file through read_scoreboard and shows it in pages. The grail view opens the
 * VOID file read-only, reads record 0 and closes the file before anything is drawn.
 */
#include "admin/examine_menu.h"

#include <string>
#include <string_view>
#include <vector>

#include "admin/character_editor.h"
#include "admin/login_records.h"
#include "admin/score_file.h"
#include "character/void_record.h"
#include "combat/monster.h"
#include "screens/character_list.h"
#include "screens/screen_output.h"

namespace tav {

namespace {

// Two lines an entry: eleven fill rows 0 to 21 and leave row 22 to the pause.
constexpr int kScoresPerScreen = 11;

// Each item prints its key letter in bold yellow (1, 33) and the rest of its word in white, so the
// letter stands out as the key to press; the attributes are reset once all six are drawn.
void draw_menu(Game& g) {
  static constexpr std::string_view kItems[][2] = {{"E", "xamine  "},   {"M", "onsters  "}, {"A", "ll users  "},
                                                   {"S", "coreboard  "}, {"P", "layer  "},   {"G", "rail  "}};
  Door& d = g.door;
  new_screen(g);
  for (const auto& item : kItems) {
    d.set_attributes({1, 33});
    d.print_text(item[0]);
    d.set_attributes({37});
    d.print_text(item[1]);
  }
  d.set_attributes({0});
}

}  // namespace

void examine_menu(Game& g) {
  DoingScope doing(g.play, Doing::WizardEditor);
  Door& d = g.door;
  for (;;) {
    draw_menu(g);
    command_prompt(g, 1, 0);
    const char key = get_command_key(g, 0);
    // Returns to the start of the prompt's row and clears it (ESC [K), so the typed key does not
    // stay on screen under the next view.
    d.send_string("\r\x1b[K");
    switch (key) {
      case 'E': edit_character(g, nullptr); break;
      case 'M':
        list_monsters(g);
        new_screen(g);
        break;
      case 'A': list_characters(g, true, 0); break;
      case 'P': login_records_editor(g); break;
      case 'S': show_scoreboard(g); break;
      case 'G': show_grail(g); break;
      // Only Enter leaves the menu; any other unlisted key falls to default and just redraws it.
      case '\r':
        new_screen(g);
        return;
      default: break;
    }
  }
}

void show_scoreboard(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({1, 37});
  std::vector<ScoreRecord> scores;
  // No scoreboard, or none that can be read, shows an empty screen.
  const int read = read_scoreboard(g, scores);
  // A missing scoreboard is the normal empty case and is not logged; any other failure is logged,
  // and the screen then shows whatever is left in scores.
  if (read != 0 && read != file_result::kNoSuchFile)
    log_error(g, "Unable to read the scoreboard " + g.call.paths[kScoreboard] + " (" + std::to_string(read) + ")");
  for (std::size_t i = 0; i < scores.size(); ++i) {
    // Every eleventh entry, for example at i = 11 and i = 22, pauses on row 22 and starts a new
    // screen, with bold white set again for the new page.
    if (i > 0 && i % kScoresPerScreen == 0) {
      d.more_prompt(22);
      new_screen(g);
      d.set_attributes({1, 37});
    }
    const ScoreRecord& s = scores[i];
    d.send_string(format_text("%-20s   Level: %6d  Type: %3s\r\n         Login: %-32s\r\n", printable(s.name).c_str(),
                              static_cast<int>(s.level), name_of_type('s', s.type).c_str(),
                              printable(s.login).c_str()));
  }
  d.set_attributes({0});
  d.more_prompt(22);
}

void show_grail(Game& g) {
  Door& d = g.door;
  SharedFile f(g.call.paths[kVoid]);
  int result = shared_open(f, 0, true, false);
  if (result != 0) unrecoverable_error(g, f.path, result);
  VoidRecord grail;
  result = RecordFile<VoidRecord>(f, kVoidCodec).read(0, grail);
  shared_close(f);
  // A VOID file without a whole record 0 is treated like any other failed read, as a short
  // transfer, and so also goes to unrecoverable_error.
  if (result == RecordFile<VoidRecord>::kPastEnd) result = file_result::kShortTransfer;
  if (result != 0) unrecoverable_error(g, f.path, result);
  d.set_attributes({1, 37});
  d.print_at(5, 0, format_text("The Holy Grail is located at (%ld,%ld)", static_cast<long>(grail.x),
                               static_cast<long>(grail.y)));
  d.set_attributes({0});
  d.more_prompt(22);
}

}  // namespace tav

#include "screens/player_list.h"

#include <cstdio>
#include <string>

#include "character/character_file.h"
#include "character/presence.h"
#include "door/clock.h"
#include "screens/status_panel.h"
#include "state/geometry.h"

namespace tav {

namespace {

// Rows 9 onwards hold the list; a page is full once the count passes this.
constexpr int kLastLine = 20;
// Beyond this coordinate (east or north) nobody's position is given away.
constexpr std::int32_t kFarBoundary = 1'100'000;

// The rank shown after a name: king, Council member or the Valar.
std::string title_suffix(std::int16_t type) {
  if (is_crowned_type(type)) return "- King";
  if (type >= 21 && type <= 89) return "- C.O.W.";
  if (is_valar_type(type)) return "- Valar";
  return "";
}

// Whether the listed character's coordinates stay hidden from this viewer.
// The tests run in this order, and the listed circle is only worked out for
// the last one.
bool coordinates_withheld(const Game& g, const CharacterRecord& viewer, std::int32_t viewer_circle,
                          const CharacterRecord& listed) {
  if (is_valar_type(listed.type)) return true;
  if (listed.x >= kFarBoundary || listed.y >= kFarBoundary) return true;
  if (listed.wormhole != 0) return true;
  return is_base_class_type(viewer.type) && is_base_class_type(listed.type) && !viewer.palantir &&
         circle_of(listed.x, listed.y) > viewer_circle && !g.call.wizard_mode;
}

// The name, place and level columns of one character's line.
std::string place_columns(Game& g, const CharacterRecord& viewer, std::int32_t viewer_circle,
                          const CharacterRecord& listed, const std::string& titled) {
  char line[128];
  unsigned level = listed.level;
  if (coordinates_withheld(g, viewer, viewer_circle, listed)) {
    std::string where = describe_location(g, 's', listed, false);
    std::snprintf(line, sizeof line, "%-28s%29.29s%6u ", titled.c_str(), where.c_str(), level);
  } else {
    std::snprintf(line, sizeof line, "%-28s           %8ld  %8ld%6u ", titled.c_str(),
                  static_cast<long>(listed.x), static_cast<long>(listed.y), level);
  }
  return line;
}

// The status word in its colour, ending the line.
void status_word(Door& d, std::int16_t status) {
  switch (status) {
    case 0:
      d.set_attributes({0, 1});
      d.print_text("Off\r\n");
      break;
    case 1:
      d.set_attributes({0, 32});
      d.print_text("In Game\r\n");
      break;
    case 3:
      d.set_attributes({0, 31});
      d.print_text("In Battle\r\n");
      break;
    default:
      d.print_text("\r\n");
      break;
  }
}

}  // namespace

void list_players(Game& g, const CharacterRecord& player) {
  Door& d = g.door;
  // The list covers the rows of the statistics screen.
  g.screen.redraw_stats = true;
  clear_rows_from(g, 8);
  if (player.blind) {
    d.set_attributes({5, 41, 37});
    d.print_at(8, 0, "You can't see anyone.  Your BLIND!");
    d.set_attributes({0});
    d.more_prompt(22);
    d.cursor_to(0, 8);
    d.clear_to_eol();
    return;
  }

  const std::int32_t viewer_circle = circle_of(player.x, player.y);
  d.set_attributes({36});
  d.print_at(8, 0, "Name                                          X         Y   Lvl  Typ Status\r\n");

  int users = 0;
  int lines = 10;
  const std::vector<CharacterRecord> all = show_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const CharacterRecord& c = all[i];
    // A status that no running copy stands behind is Off.
    const std::int16_t status = counts_as_in_game(g, c, static_cast<int>(i)) ? c.status : kStatusOff;
    d.set_attributes({1, 37});
    if (c.name == kFreeSlot || status == kStatusCloaked) continue;
    if (!is_valar_type(c.type)) ++users;
    std::string titled = printable(c.name) + title_suffix(c.type);
    d.print_text(place_columns(g, player, viewer_circle, c, titled));

    char kind[16];
    std::snprintf(kind, sizeof kind, "%3.3s ", name_of_type('s', c.type).c_str());
    d.print_text(kind);
    status_word(d, status);

    if (g.call.config.show_logins) {
      char login[64];
      std::snprintf(login, sizeof login, "  Login: %-31.31s \r\n", printable(c.login).c_str());
      d.set_attributes({1, 36});
      d.print_text(login);
      ++lines;
    }
    ++lines;
    if (lines > kLastLine) {
      d.more_prompt(22);
      lines = 9;
      clear_rows_from(g, 9);  // the header on row 8 stays
    }
  }

  // The clock text ends in a line feed of its own before the line end.
  std::string total = "\r\nTotal users = " + std::to_string(users) + "   " + clock_text(g.clock.local_now()) + "\n\r\n";
  d.set_attributes({1, 33});
  d.print_text(total);
  d.more_prompt(22);
  clear_rows_from(g, 8);
}

}  // namespace tav

/*
 * Shows the title screen and leads the caller from it into play. select_character loops:
 * title_screen paints a realm summary that scan_realm builds from every record. The caller then
 * picks an existing character (choose_existing, then take_up) or creates one. Only once its
 * presence is taken does enter_game mark it in the game and write it, after which main_loop takes
 * over for good. Each refusal or empty answer goes back to the title screen.
 */
#include "session/title.h"

#include <cstdio>

#include "admin/examine_menu.h"
#include "screens/character_list.h"
#include "character/character_file.h"
#include "character/creation.h"
#include "character/presence.h"
#include "combat/player_rules.h"
#include "state/announce.h"
#include "session/main_loop.h"
#include "session/startup.h"
#include "session/wizard.h"

namespace tav {

RealmState scan_realm(const std::vector<CharacterRecord>& all) {
  RealmState s;
  for (const CharacterRecord& r : all) {
    if (r.name == kFreeSlot) continue;
    // When several records are crowned (or Valar), the last one in file order wins.
    if (is_crowned_type(r.type)) {
      s.ruler_name = r.name;
      s.ruler_level = r.level;
    } else if (is_valar_type(r.type)) {
      s.has_valar = true;
      s.valar_name = r.name;
      s.valar_login = r.login;
    } else if (is_council_type(r.type)) {
      // The first four council members keep name and login. The fifth adds the placeholder "and
      // others.", and any after that are dropped, so at most five lines are shown.
      if (s.council.size() < 4)
        s.council.push_back({r.name, r.login});
      else if (s.council.size() == 4)
        s.council.push_back({"and others.", ""});
    } else if (r.experience > s.first.experience) {
      s.second = s.first;
      s.first = {r.name, r.experience, r.level};
    } else if (r.experience > s.second.experience) {
      s.second = {r.name, r.experience, r.level};
    }
  }
  return s;
}

void title_screen(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({1, 36});
  d.print_centered(0, "W e l c o m e  t o  T a v r e n o t h !   " + version_number());
  if (auto motd = read_first_line(g.call.paths[kMotd], 79); motd && !motd->empty()) {
    d.set_attributes({0, 33});
    d.print_centered(4, *motd);
  }
  d.set_attributes({0});

  RealmState s = scan_realm(show_all_characters(g));
  char buf[256];
  d.set_attributes({1, 33});
  if (s.ruler_level > 0) {
    std::snprintf(buf, sizeof buf, "The present ruler is %s  Level:%d", printable(s.ruler_name).c_str(), s.ruler_level);
    d.print_centered(6, buf);
  } else {
    d.print_centered(6, "There is no ruler at this time.");
  }
  if (s.has_valar) {
    d.set_attributes({1, 31});
    std::string line = "The Valar is " + printable(s.valar_name);
    if (g.call.config.show_logins) line += "  Login: " + printable(s.valar_login);
    d.print_centered(8, line);
  }
  if (!s.council.empty()) {
    d.set_attributes({1, 32});
    d.print_centered(10, "Council of the Wise:");
    d.set_attributes({37});
    for (std::size_t i = 0; i < s.council.size(); ++i) {
      std::string line = printable(s.council[i].name);
      // Entry 4 is the "and others." placeholder, which has no login.
      if (g.call.config.show_logins && i != 4) line += "   Login:  " + printable(s.council[i].login);
      d.print_centered(11 + static_cast<int>(i), line);
    }
  }
  d.set_attributes({0, 35});
  // Level 0 marks an empty slot in the ranking, so one or both names may be left out.
  if (s.first.level > 0 && s.second.level > 0) {
    std::snprintf(buf, sizeof buf, "Highest characters are: %s (level %d), and %s (level %d)",
                  printable(s.first.name).c_str(), s.first.level, printable(s.second.name).c_str(), s.second.level);
    d.print_centered(17, buf);
  } else if (s.first.level > 0) {
    std::snprintf(buf, sizeof buf, "Highest character is: %s (level %d)", printable(s.first.name).c_str(),
                  s.first.level);
    d.print_centered(17, buf);
  } else {
    d.print_centered(17, "No current highest characters");
  }
  if (auto dead = read_first_line(g.call.paths[kLastDead], 79); dead && !dead->empty()) {
    d.set_attributes({1, 34});
    d.print_centered(19, "The last character to die was:");
    d.print_centered(20, *dead);
  }
  d.set_attributes({0});
}

namespace {
// Asks for a character's name (and its password); returns its index and
// record, or −1 to go back to the title screen.
int choose_existing(Game& g, CharacterRecord& chosen) {
  Door& d = g.door;
  new_screen(g);
  int index = -1;
  for (;;) {
    d.set_attributes({30, 42});
    d.print_at(0, 0, "Enter your character's name ('LIST' for list): ");
    d.set_attributes({0});
    d.clear_to_eol();
    std::string name = d.read_line(20);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return -1;
    // The comparison is exact, so only "LIST" in capitals lists the characters.
    if (name == "LIST") {
      list_characters(g, false, 4);
      continue;
    }
    d.cursor_to(0, 1);
    d.clear_to_eol();
    index = find_character(g, name, &chosen);
    if (index >= 0) break;
    d.set_attributes({1, 33});
    d.print_text("Not found.");
    d.set_attributes({0});
  }
  // Wizard mode skips the password.
  if (g.call.wizard_mode) return index;
  // Two tries; after the second wrong password the caller goes back to the title screen.
  for (int attempt = 0; attempt < 2; ++attempt) {
    d.cursor_to(0, 1);
    d.clear_to_eol();
    std::string password = d.read_password("Password: ", 8);
    if (same_name(password, chosen.password)) return index;
    d.set_attributes({30, 41});
    d.print_text("\r\nNo good.");
    d.set_attributes({0});
  }
  return -1;
}

// Takes up the chosen character for this copy: its presence first, then the
// slot read again under its lock must still hold it (a purge or a final death
// on another node may have freed it meanwhile). A refusal is shown below the
// name and the caller goes back to choose again.
bool take_up(Game& g, int index, CharacterRecord& chosen) {
  Door& d = g.door;
  const char* refusal = nullptr;
  CharacterRecord now;
  if (!take_presence(g, index)) {
    refusal = "That character is already in the game.";
  } else if (const int got = character_records(g).read(index, now, kLockWaitLimitMs); got == file_result::kBusy) {
    // Its record is locked that long by another node: nothing is lost by
    // asking again later.
    release_presence(g);
    refusal = kRealmBusyText.data();
  } else if (got != 0 && got != RecordFile<CharacterRecord>::kPastEnd) {
    unrecoverable_error(g, g.files.character_file.path, got);
  } else if (got != 0 || !same_name(now.name, chosen.name)) {
    release_presence(g);
    refusal = "That character is no longer in the realm.";
  }
  if (!refusal) {
    // The record read under the lock replaces the one read before the password, so play starts
    // from what is stored now.
    chosen = now;
    return true;
  }
  d.cursor_to(0, 1);
  d.clear_to_eol();
  d.set_attributes({1, 33});
  d.print_at(1, 0, refusal);
  d.set_attributes({0});
  d.pause_seconds(3);
  return false;
}

void enter_game(Game& g) {
  CharacterRecord& r = g.play.record;
  settle_cut_off_fight(r);
  r.status = kStatusInGame;
  // Characters above level 5 get the short timeout.
  if (r.level > 5) g.door.short_timeout = true;
  // Wizard mode leaves the stored login untouched; otherwise the user name, cut to 31 characters,
  // becomes the login.
  if (!g.call.wizard_mode) r.login = g.call.user_name.substr(0, 31);
  g.play.play_clock = g.clock.epoch_seconds();
  g.play.play_monotonic_ms = g.clock.monotonic_ms();
  // The day of the year at entry is stored as the character's last use.
  r.last_used = static_cast<std::int16_t>(g.clock.local(g.play.play_clock).yday);
  write_character(g, r, g.play.character_index);
  new_screen(g);
}
}  // namespace

void select_character(Game& g) {
  Door& d = g.door;
  for (;;) {
    title_screen(g);
    char answer;
    do {
      d.set_attributes({30, 42});
      d.print_centered(22, "Do you have a character to run (Q to quit)? ");
      d.set_attributes({0});
      // U acts only in wizard mode and W opens the wizard dialogue; both redraw and ask again
      // until Y or N is given.
      answer = d.get_key("NYWUQ", false);
      if (answer == 'Q') end_session(g);
      if (answer == 'U' && g.call.wizard_mode) {
        new_screen(g);
        examine_menu(g);
        title_screen(g);
      }
      if (answer == 'W') wizard_dialogue(g, 21, true);
    } while (answer != 'Y' && answer != 'N');

    if (answer == 'N') {
      CharacterRecord created;
      int slot = create_character(g, created);
      // A creation that fails or is abandoned goes back to the title screen.
      if (slot < 0) continue;
      // The slot is this copy's reservation: nobody else can play it.
      if (!take_presence(g, slot)) continue;
      g.play.record = created;
      g.play.character_index = static_cast<std::int16_t>(slot);
    } else {
      CharacterRecord chosen;
      int index = choose_existing(g, chosen);
      if (index < 0 || !take_up(g, index, chosen)) continue;
      // Only now, with the password passed, is the record the caller's own.
      g.play.record = chosen;
      g.play.character_index = static_cast<std::int16_t>(index);
    }
    enter_game(g);
    // main_loop never returns, so the loop only repeats through the continue statements above.
    main_loop(g);
  }
}

}  // namespace tav

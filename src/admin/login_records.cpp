// The login-record file: finding a caller's record, the end-of-game update,
// the wizard-password count and the wizard's editor.
#include "admin/login_records.h"
#include "door/values.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "character/record_file.h"
#include "state/character_record.h"

namespace tav {

namespace {

constexpr std::size_t kNameWidth = 31;  // the 32-byte field keeps its NUL
constexpr RecordCodec<LoginRecord> kLoginCodec{decode_login, encode_login};

// Every whole record of an open login-record file; false when a read failed.
bool read_all(SharedFile& f, std::vector<LoginRecord>& out) {
  return RecordFile<LoginRecord>(f, kLoginCodec).read_all(out) == 0;
}

// Record `index` of an open file; false when it is not there whole.
bool read_at(SharedFile& f, int index, LoginRecord& out) {
  return RecordFile<LoginRecord>(f, kLoginCodec).read(index, out) == 0;
}

// Writes record `index` with one write; false when not all of it went.
bool write_at(SharedFile& f, int index, const LoginRecord& r) {
  return RecordFile<LoginRecord>(f, kLoginCodec).write(index, r) == 0;
}

// Whether the record is the caller's: names are compared as they are shown,
// printable ASCII only, so a record an older version wrote with other bytes
// in its name (its lockout too) is still found.
bool names_caller(const LoginRecord& r, std::string_view name) { return printable(r.login_name) == printable(name); }

// Where the caller's record goes: the slot remembered at admission while it
// still holds his name, else the first record of his name, else the first
// free slot, else one past the end. `found` tells whether it is his.
int caller_slot(const std::vector<LoginRecord>& all, int remembered, std::string_view name, bool& found) {
  found = true;
  if (remembered >= 0 && static_cast<std::size_t>(remembered) < all.size() && names_caller(all[remembered], name))
    return remembered;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (names_caller(all[i], name)) return static_cast<int>(i);
  found = false;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].login_name == kFreeSlot) return static_cast<int>(i);
  return static_cast<int>(all.size());
}

// The read-change-write of the caller's record. The file is held open for
// writing (mode 1) from the scan to the write: that keeps every other writer
// out, so the slot chosen and the record read are still so when written. A
// missing file is created, never truncated. `change` gets the record on file
// (or a new caller's record) and whether it was on file. 0 or a failure, logged.
int change_caller_login(Game& g, const std::function<void(LoginRecord&, bool)>& change) {
  SharedFile f(g.call.paths[kPlayers]);
  int result = shared_open(f, 0, true, false);
  bool missing = result == -3;
  if (result != 0 && !missing) {
    log_error(g, "ERROR - Possible problem in player file (" + std::to_string(result) + ")");
    return result;
  }
  shared_close(f);
  result = shared_open(f, 1, true, missing);
  if (result != 0) {
    log_error(g, missing ? "ERROR - Unable to create a new player file" : "ERROR - Can't access player file.");
    return result;
  }
  std::vector<LoginRecord> all;
  if (!read_all(f, all)) {
    log_error(g, "ERROR - Can't seek record");
    return -6;
  }
  bool found = false;
  int index = caller_slot(all, g.call.login_index, g.call.login.login_name, found);
  if (index >= kMaxLoginRecords) {
    log_error(g, "ERROR - The player file is full (" + std::to_string(kMaxLoginRecords) + " records)");
    return -7;
  }
  LoginRecord r;
  if (found) {
    r = all[static_cast<std::size_t>(index)];
  } else {
    r = new_login_record(g.call.login.login_name);
    r.bad_wizard_passwords = g.call.login.bad_wizard_passwords;
    r.locked_out = g.call.login.locked_out;
  }
  change(r, found);
  if (!write_at(f, index, r)) {
    log_error(g, "ERROR - Unable to write record for updating player file");
    return -8;
  }
  g.call.login_index = static_cast<std::int16_t>(index);
  return 0;
}

// One more wrong password on a record; the third locks it.
void count_one(LoginRecord& r) {
  add_saturating(r.bad_wizard_passwords, 1);
  if (r.bad_wizard_passwords >= 3) r.locked_out = true;
}

}  // namespace

LoginRecord new_login_record(std::string_view name) {
  LoginRecord r;
  r.login_name = std::string(name.substr(0, kNameWidth));
  return r;
}

int find_login_record(Game& g, std::string_view name, LoginRecord& out) {
  SharedFile f(g.call.paths[kPlayers]);
  if (shared_open(f, 0, true, false) != 0) return -1;
  LoginBytes b{};
  for (int i = 0; i < kMaxLoginRecords && shared_read(f, b.data(), b.size()) == b.size(); ++i) {
    LoginRecord r = decode_login(b);
    if (names_caller(r, name)) {
      out = r;
      return i;
    }
  }
  if (f.last_error != 0)
    log_error(g, "ERROR - Possible problem in player file (" + std::to_string(f.last_error) + ")");
  return -1;
}

void update_login_record(Game& g) {
  if (!g.door.session.remote()) return;
  LocalTime now = g.clock.local_now();
  const std::int32_t ended = now.hour * 3600 + now.min * 60 + now.sec;
  const std::string today = today_text(now);
  // The door's own time: from its start, less the chats. The BBS's time
  // before the door started (some kinds count the allowance from the logon)
  // is not the game's. It is the call's clock, which the machine's clock being
  // set meanwhile does not move: set back an hour, it must not count a day.
  std::int64_t elapsed = static_cast<std::int64_t>(g.door.time_of_day()) - g.door.session.start_time;
  if (elapsed < 0) elapsed += 86400;
  const std::int64_t played = std::max<std::int64_t>(0, elapsed - g.door.session.chat_seconds);
  // A game that crossed midnight is today's first game, with the time
  // played since midnight.
  const bool crossed_midnight = day_number(today) != day_number(g.call.login.last_date);
  LoginRecord updated;
  int result = change_caller_login(g, [&](LoginRecord& r, bool found) {
    LoginRecord mine = g.call.login;
    // The lockout and the count belong to the wizard and to the password
    // dialogue, which write them at once: what the file holds wins, and a
    // lockout of this game stays.
    if (found) {
      mine.bad_wizard_passwords = r.bad_wizard_passwords;
      mine.locked_out = r.locked_out || g.call.login.locked_out;
    }
    mine.login_name = r.login_name;
    mine.last_date = today;
    mine.last_time = ended;
    if (crossed_midnight) {
      mine.games_today = 1;
      mine.time_today = static_cast<std::int32_t>(std::min<std::int64_t>(played, ended));
    } else {
      add_saturating(mine.games_today, 1);
      add_saturating(mine.time_today, played);
    }
    r = mine;
    updated = mine;
  });
  if (result == 0) g.call.login = updated;
}

void count_wrong_wizard_password(Game& g) {
  if (!g.door.session.remote()) {
    count_one(g.call.login);
    return;
  }
  LoginRecord on_file;
  int result = change_caller_login(g, [&](LoginRecord& r, bool) {
    count_one(r);
    on_file = r;
  });
  if (result != 0) {
    count_one(g.call.login);  // kept in memory; the end of the game writes it
    return;
  }
  g.call.login.bad_wizard_passwords = on_file.bad_wizard_passwords;
  g.call.login.locked_out = g.call.login.locked_out || on_file.locked_out;
}

// ------------------------------------------------------------------ editor

namespace {

// Shows a failure of the editor on row 18 and waits for a key.
void editor_error(Game& g, const std::string& text) {
  log_error(g, text);
  g.door.set_attributes({0});
  g.door.print_at(18, 0, text);
  g.door.clear_to_eol();
  g.door.more_prompt(22);
}

// The list of records; returns the index of the one picked, or −1 to leave.
int pick_record(Game& g, SharedFile& f) {
  Door& d = g.door;
  g.screen.redraw_panel = true;
  new_screen(g);
  d.set_attributes({1, 36});
  d.print_text("Current users in system are:");
  std::vector<LoginRecord> all;
  read_all(f, all);
  std::vector<int> named;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].login_name != kFreeSlot) named.push_back(static_cast<int>(i));
  if (named.empty()) {
    d.set_attributes({1, 37});
    d.print_at(2, 0, "There are no characters on file.");
    d.set_attributes({0});
    d.more_prompt(22);
    return -1;
  }
  std::size_t next = 0;
  for (;;) {
    std::vector<int> page;
    while (page.size() < 20 && next < named.size()) {
      int n = static_cast<int>(page.size()) + 1;
      std::string number = (n < 10 ? " " : "") + std::to_string(n) + " ";
      d.set_attributes({1, 33});
      d.print_at(n, 0, number);
      std::string name = printable(all[static_cast<std::size_t>(named[next])].login_name);
      name.resize(std::max<std::size_t>(name.size(), 32), ' ');
      d.set_attributes({0, 37});
      d.print_text(name + "\r\n");
      page.push_back(named[next++]);
    }
    d.set_attributes({0, 30, 42});
    d.print_at(21, 0, "Enter the player number to look at.  <CR> for next screen: ");
    d.set_attributes({0});
    bool entered = false;
    double v = d.read_number(entered);
    if (entered) {
      std::int32_t k = std::clamp<std::int32_t>(trunc32(v), 1, static_cast<std::int32_t>(page.size()));
      return page[static_cast<std::size_t>(k - 1)];
    }
    if (next == named.size()) return -1;
    clear_rows_from(g, 1);
  }
}

// The screen of one record with its menu and the prompt on row 18.
void show_record(Game& g, const LoginRecord& r) {
  Door& d = g.door;
  new_screen(g);
  auto line = [&](int row, std::string_view label, std::initializer_list<int> colour, const std::string& value) {
    d.set_attributes({0, 36});
    d.print_at(row, 0, label);
    d.set_attributes({0, 37});
    d.set_attributes(colour);
    d.print_text(value);
  };
  auto seconds = [](std::int32_t s) { return format_hms(s) + "  (" + std::to_string(s) + ")"; };
  line(9, "Name                     : ", {}, printable(r.login_name));
  line(10, "Last Date Played         : ", {}, printable(r.last_date));
  line(11, "Last Time Played         : ", {}, seconds(r.last_time));
  line(12, "Time User Played         : ", {}, seconds(r.time_today));
  line(13, "Games Played Today       : ", {}, std::to_string(r.games_today));
  std::string bad = std::to_string(r.bad_wizard_passwords);
  if (r.bad_wizard_passwords >= 4)
    line(14, "# of Bad Wizard Passwords: ", {31}, bad);
  else if (r.bad_wizard_passwords >= 1)
    line(14, "# of Bad Wizard Passwords: ", {33}, bad);
  else
    line(14, "# of Bad Wizard Passwords: ", {}, bad);
  if (r.locked_out)
    line(15, "Locked Out               : ", {5, 31}, "TRUE");
  else
    line(15, "Locked Out               : ", {}, "FALSE");
  d.cursor_to(0, 17);
  static constexpr std::string_view kMenu[][2] = {{"R", "eset  "}, {"D", "elete  "}, {"L", "ockout  "}, {"U", "nlockout"}};
  for (const auto& item : kMenu) {
    d.set_attributes({1, 33});
    d.print_text(item[0]);
    d.set_attributes({0, 37});
    d.print_text(item[1]);
  }
  d.set_attributes({0});
  command_prompt(g, 18, 0);
}

// What each key of the record screen does to a record.
void apply_key(char key, LoginRecord& r) {
  switch (key) {
    case 'R':
      r.last_time = 1;
      r.time_today = 0;
      r.games_today = 0;
      r.bad_wizard_passwords = 0;
      break;
    case 'D': r.login_name = std::string(kFreeSlot); break;
    case 'L': r.locked_out = true; break;
    case 'U':
      r.locked_out = false;
      r.bad_wizard_passwords = 0;
      break;
    default: break;
  }
}

enum class Written { Done, Gone, FileLost };

// The key's change to record `index`, made to the record as it is on file
// under the write lock, so fields another node wrote meanwhile stay. A slot
// that no longer holds the name shown is left alone (Gone). `r` becomes what
// the file now holds.
Written write_change(Game& g, SharedFile& f, int index, char key, LoginRecord& r) {
  int result = shared_switch_mode(f, 1, true, false);
  if (result != 0) {
    editor_error(g, "ERROR - Unable to changes player file to modify(" + std::to_string(result) + ")");
    return Written::FileLost;
  }
  Written outcome = Written::Done;
  LoginRecord now;
  if (!read_at(f, index, now) || now.login_name != r.login_name) {
    outcome = Written::Gone;
  } else {
    apply_key(key, now);
    if (!write_at(f, index, now)) {
      log_error(g, "ERROR - Difference in size of data packet written to player file");
      g.door.print_at(18, 0, "ERROR in writing player info.  Player file might be corupt");
      g.door.clear_to_eol();
      g.door.more_prompt(22);
    }
    r = now;
  }
  result = shared_restore_mode(f);
  if (result != 0) {
    editor_error(g, "ERROR - Could not reset player file (" + std::to_string(result) + ")");
    return Written::FileLost;
  }
  return outcome;
}

// The screen of one record until Enter or "D"; false when the file was lost.
bool edit_record(Game& g, SharedFile& f, int index) {
  Door& d = g.door;
  LoginRecord r;
  if (!read_at(f, index, r)) return true;
  for (;;) {
    show_record(g, r);
    int k = d.wait_key();
    d.send_string("\r\x1b[K");
    if (k < 0) {
      d.handle_connection_event(k);
      continue;
    }
    if (k >= 'a' && k <= 'z') k -= 32;
    if (k == '\r') return true;
    if (k != 'R' && k != 'D' && k != 'L' && k != 'U') continue;  // changes nothing, so nothing to write
    Written w = write_change(g, f, index, static_cast<char>(k), r);
    if (w == Written::FileLost) return false;
    if (w == Written::Gone || k == 'D') return true;
  }
}

}  // namespace

void login_records_editor(Game& g) {
  SharedFile f(g.call.paths[kPlayers]);
  int result = shared_open(f, 0, true, false);
  if (result != 0) {
    std::string text = "ERROR - Unable to open player file (" + std::to_string(result) + ")";
    log_error(g, text);
    new_screen(g);
    g.door.print_at(12, 0, text + "\r\n");
    g.door.more_prompt(22);
    return;
  }
  for (;;) {
    int index = pick_record(g, f);
    if (index < 0 || !edit_record(g, f, index)) break;
  }
  shared_close(f);
}

}  // namespace tav

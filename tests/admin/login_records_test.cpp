// The login-record file: the end-of-game update, the wrong wizard password
// written at once, several nodes at one file, and the wizard's editor read
// through a terminal emulator.
#include "admin/login_records.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>

#include <gtest/gtest.h>

#include "session/admission.h"
#include "session/wizard.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"
#include "support/printers.h"

namespace tav::test {
namespace {

// Checks how the login-record file (PLAYERS) is kept: records go to disk as encode_login bytes
// laid end to end and come back through decode_login. Each fixture test first admits the caller
// with admit_caller, which finds his record and sets login_index. It then calls
// update_login_record or wizard_dialogue and compares the whole file. Several cases rewrite the
// file between those two calls to stand for another node, and a forked pair of processes races
// real updates. The editor tests feed keys to login_records_editor and read the emulated local
// screen. Times are seconds since midnight, so kHour is 3600.
constexpr std::int32_t kHour = 3600;
constexpr std::int32_t k1400 = 14 * kHour;
// This is 50587 seconds, 187 seconds after k1400. A record written at this time, after an
// allowance that started at k1400, holds time_today 187.
constexpr std::int32_t k1403 = 14 * kHour + 3 * 60 + 7;  // the harness's time of day

// Starts from new_login_record, so fields not set here keep their new-record values, then
// overwrites the date, times, counts and lock; the tests spell a free slot as login("<null>").
LoginRecord login(std::string name, std::string date = "Mar  1 2026", std::int32_t last_time = 0,
                  std::int32_t time_today = 0, std::int16_t games = 0, std::int16_t bad = 0, bool locked = false) {
  LoginRecord r = new_login_record(name);
  r.last_date = std::move(date);
  r.last_time = last_time;
  r.time_today = time_today;
  r.games_today = games;
  r.bad_wizard_passwords = bad;
  r.locked_out = locked;
  return r;
}

// Replaces the whole file with the records' encodings back to back, in the given order; an empty
// list writes zero bytes, which the "empty file" case needs.
void put_logins(const std::string& path, const std::vector<LoginRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    LoginBytes b = encode_login(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  write_bytes(path, bytes);
}

std::vector<LoginRecord> read_logins(const std::string& path) { return read_records(path, decode_login); }

// Makes `g` a remote call of `name` whose allowance started at 14:00:00.
void remote_call(Game& g, const std::string& data_directory, const std::string& name) {
  // Paths come from the given data directory, so the game reads and writes this test's PLAYERS and
  // TAVRTIME. Comm port 1 is used here, where the local test below keeps port 0 and gets no file
  // written. The logoff time is 18:00, four hours after the allowance start.
  build_data_paths(g.call.paths, data_directory);
  DoorSession& s = g.door.session;
  s.comm_port = 1;
  s.terminal_mode = 2;
  s.security_level = 25;
  s.start_time = s.allowance_start = k1400;
  s.logoff_time = k1400 + 4 * kHour;
  g.call.user_name = s.user_name = name;
}

// JOHN SMITH calling from a BBS; the game's parts are called directly.
class LoginRecords : public ::testing::Test {
 protected:
  // The game gets the harness config, then remote_call makes it JOHN SMITH's remote call on the
  // harness's data directory.
  LoginRecords() : h(ScriptedTerminal::Side::Remote) {
    h.game.call.config = h.config;
    remote_call(h.game, h.config.data_directory, "JOHN SMITH");
    h.door.colour_enabled = true;
  }
  std::string players() const { return h.data("PLAYERS"); }
  std::vector<LoginRecord> on_file() const { return read_logins(players()); }
  // ASSERT_NO_THROW in a helper returns only from the helper, so a throwing admission is reported
  // but the test body runs on.
  void admit() { ASSERT_NO_THROW(admit_caller(h.game)); }
  // Counts as a day's limits do: every class plays, nothing is limited.
  void count_games() {
    // Writes TAVRTIME with period 0 giving every class 600 minutes a call; every other field keeps
    // its TimeDefinitions default.
    TimeDefinitions t;
    t.periods[0].call_minutes.fill(600);
    TimeDefinitionBytes b = encode_time_definitions(t);
    write_bytes(h.data("TAVRTIME"), std::string(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  // A wrong wizard password; true when the session went on.
  bool wrong_password() {
    // The keys are queued before the call so wizard_dialogue reads them as the password;
    // EndSession is how a lockout ends the call, so catching it turns that into false.
    h.term.keys("wrong\r");
    try {
      wizard_dialogue(h.game, 4, false);
      return true;
    } catch (const EndSession&) {
      return false;
    }
  }

  GameHarness h;
};

// A new caller's record is placed only at the end of the game. After admission login_index is
// still -1, and update_login_record then writes JOHN SMITH dated Mar 5 2026 at 14:03:07 with 187
// seconds played and one game.
TEST_F(LoginRecords, FirstGameTakesTheFirstFreeSlotOrTheEnd) {
  const LoginRecord john = login("JOHN SMITH", "Mar  5 2026", k1403, k1403 - k1400, 1);
  // "<null>" marks a free slot: the fourth case shows the first one reused while the second stays
  // free.
  const LoginRecord free_slot = login("<null>");
  const LoginRecord ann = login("ANN"), bob = login("BOB");
  struct Case {
    const char* what;
    bool file;
    std::vector<LoginRecord> before, after;
  };
  const Case cases[] = {
      {"no file", false, {}, {john}},
      {"empty file", true, {}, {john}},
      {"appended", true, {ann}, {ann, john}},
      {"first free slot", true, {ann, free_slot, bob, free_slot}, {ann, john, bob, free_slot}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first keeps the cases apart and gives the "no file" case its missing file,
    // which the update must then create.
    std::remove(players().c_str());
    if (c.file) put_logins(players(), c.before);
    admit();
    EXPECT_EQ(h.game.call.login_index, -1);
    update_login_record(h.game);
    EXPECT_EQ(on_file(), c.after);
  }
}

// Elapsed time runs from allowance_start to the clock at the end. Later the same day: 15:00 minus
// 14:00 adds 3600 to 600, giving 4200, with last_time 54000 and games going from 2 to 3. Across
// midnight: 00:10 minus 23:50 is 1200 seconds, added to the 600 already on file for 1800;
// last_time becomes 600 and the date moves to Mar 6.
TEST_F(LoginRecords, EndOfGameCountsTheGameAndItsTime) {
  struct Case {
    const char* what;
    int day, hour, min;  // the clock at the end, March 2026
    std::int32_t allowance_start;
    LoginRecord before, after;
  };
  const Case cases[] = {
      {"later the same day", 5, 15, 0, k1400, login("JOHN SMITH", "Mar  5 2026", 9 * kHour, 600, 2),
       login("JOHN SMITH", "Mar  5 2026", 15 * kHour, 600 + kHour, 3)},
      // A game from 23:50 to 00:10 counts its 20 minutes on the new date.
      {"across midnight", 6, 0, 10, 23 * kHour + 3000, login("JOHN SMITH", "Mar  5 2026", 9 * kHour, 600, 2),
       login("JOHN SMITH", "Mar  6 2026", 600, 600 + 1200, 3)},
  };
  count_games();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins at admission time again, because the previous case moved the clock to its
    // end.
    h.clock.set(2026, 3, 5, 14, 3, 7);
    put_logins(players(), {login("ANN"), c.before});
    admit();
    // ANN sits in slot 0, so JOHN SMITH's record is found at index 1.
    EXPECT_EQ(h.game.call.login_index, 1);
    h.clock.set(2026, 3, c.day, c.hour, c.min, 0);
    // Set after admission, so the end-of-game update measures from this start and not from the
    // fixture's 14:00.
    h.door.session.allowance_start = c.allowance_start;
    update_login_record(h.game);
    EXPECT_EQ(on_file(), (std::vector<LoginRecord>{login("ANN"), c.after}));
  }
}

// Between admission and the end of the game, the file is rewritten as another node or the wizard
// would rewrite it. The update keeps the file's lockout flag and wrong-password count, even when
// the count went down from 2 to 0, and adds the game's date, time and count. When JOHN SMITH's
// slot now holds NEWCOMER, his record is appended after it instead of overwriting slot 1.
TEST_F(LoginRecords, WhatOthersWroteDuringTheGameIsKept) {
  struct Case {
    const char* what;
    LoginRecord at_admission;
    std::function<void(std::vector<LoginRecord>&)> meanwhile;
    std::vector<LoginRecord> after;
  };
  const LoginRecord ann = login("ANN");
  const Case cases[] = {
      {"the wizard locks him out", login("JOHN SMITH", "Mar  5 2026", 0, 0, 0, 1),
       [](std::vector<LoginRecord>& f) { f[1].locked_out = true; },
       {ann, login("JOHN SMITH", "Mar  5 2026", k1403, k1403 - k1400, 1, 1, true)}},
      {"another node counts two wrong passwords", login("JOHN SMITH", "Mar  5 2026", 0, 0, 0, 0),
       [](std::vector<LoginRecord>& f) { f[1].bad_wizard_passwords = 2; },
       {ann, login("JOHN SMITH", "Mar  5 2026", k1403, k1403 - k1400, 1, 2)}},
      {"the wizard unlocks and clears the count", login("JOHN SMITH", "Mar  5 2026", 0, 0, 0, 2),
       [](std::vector<LoginRecord>& f) { f[1].bad_wizard_passwords = 0; },
       {ann, login("JOHN SMITH", "Mar  5 2026", k1403, k1403 - k1400, 1, 0)}},
      {"his slot deleted and taken by a newcomer", login("JOHN SMITH", "Mar  5 2026", 0, 0, 0, 1),
       [](std::vector<LoginRecord>& f) { f[1] = login("NEWCOMER"); },
       {ann, login("NEWCOMER"), login("JOHN SMITH", "Mar  5 2026", k1403, k1403 - k1400, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_logins(players(), {ann, c.at_admission});
    admit();
    // Reads what admission left, applies the other writer's change, and writes it all back before
    // the update runs.
    std::vector<LoginRecord> file = on_file();
    c.meanwhile(file);
    put_logins(players(), file);
    update_login_record(h.game);
    EXPECT_EQ(on_file(), c.after);
  }
}

// A wrong wizard password changes the file at once, without waiting for the end of the game. The
// count is taken from the file as it stands, plus one: 2 becomes 3, which locks him out and ends
// the session. This holds even when the 2 was written by another node after admission while his
// own copy said 0. A caller with no record gets one appended that holds the count, zeroed fields
// and the date "Jan 01 1970".
TEST_F(LoginRecords, WrongWizardPasswordIsOnFileAtOnce) {
  write_bytes(h.data("WIZPASS"), "MAGIC\n");
  struct Case {
    const char* what;
    std::vector<LoginRecord> before;
    std::function<void(std::vector<LoginRecord>&)> meanwhile;
    bool goes_on;
    std::vector<LoginRecord> after;
  };
  const LoginRecord ann = login("ANN");
  auto nothing = [](std::vector<LoginRecord>&) {};
  const Case cases[] = {
      {"a new caller gets a record holding only the count", {ann}, nothing, true,
       {ann, login("JOHN SMITH", "Jan 01 1970", 0, 0, 0, 1)}},
      {"the third locks him out", {login("JOHN SMITH", "Mar  4 2026", 9, 99, 4, 2)}, nothing, false,
       {login("JOHN SMITH", "Mar  4 2026", 9, 99, 4, 3, true)}},
      {"counted on what another node wrote", {login("JOHN SMITH", "Mar  4 2026", 9, 99, 4, 0)},
       [](std::vector<LoginRecord>& f) { f[0].bad_wizard_passwords = 2; }, false,
       {login("JOHN SMITH", "Mar  4 2026", 9, 99, 4, 3, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_logins(players(), c.before);
    admit();
    std::vector<LoginRecord> file = on_file();
    c.meanwhile(file);
    put_logins(players(), file);
    EXPECT_EQ(wrong_password(), c.goes_on);
    EXPECT_EQ(on_file(), c.after);
    // The in-memory record must end up with the same count as the file.
    EXPECT_EQ(h.game.call.login.bad_wizard_passwords, c.after.back().bad_wizard_passwords);
  }
}

// A local call counts the wrong password in memory, yet neither wizard_dialogue nor
// update_login_record creates the PLAYERS file.
TEST(LocalLoginRecord, IsNeverWritten) {
  GameHarness h;  // keys from the local keyboard; comm port 0
  h.game.call.config = h.config;
  build_data_paths(h.game.call.paths, h.config.data_directory);
  h.game.call.user_name = "JOHN SMITH";
  write_bytes(h.data("WIZPASS"), "MAGIC\n");
  admit_caller(h.game);
  h.term.keys("wrong\r");
  wizard_dialogue(h.game, 4, false);
  EXPECT_EQ(h.game.call.login.bad_wizard_passwords, 1);
  update_login_record(h.game);
  EXPECT_FALSE(std::filesystem::exists(h.data("PLAYERS")));
}

// ------------------------------------------------------------ whole program

class RemoteProgram : public ::testing::Test {
 protected:
  // Runs the whole program as a remote call. The setup writes a config with BBS type "GAP", a
  // NODES.BBS naming COM1, a DOOR.SYS from door_sys(), the wizard password MAGIC and one
  // character, THORIN, whose password is PW.
  RemoteProgram() : h(ScriptedTerminal::Side::Remote) {
    h.config.bbs_type = "GAP";
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    write_bytes(h.dir / "DOOR.SYS", door_sys());
    write_bytes(h.data("WIZPASS"), "MAGIC\n");
    CharacterRecord c = make_character("THORIN", 3);
    c.password = "PW";
    h.put_characters({c});
  }
  std::vector<LoginRecord> on_file() const { return read_logins(h.data("PLAYERS")); }
  GameHarness h;
};

TEST_F(RemoteProgram, AGameWithACharacterCountsOnFile) {
  h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r");  // then the line goes quiet
  // The program must exit with 0, and the record then holds one game on the harness's date.
  EXPECT_EQ(h.run({"1"}), 0);
  std::vector<LoginRecord> file = on_file();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].login_name, "JOHN SMITH");
  EXPECT_EQ(file[0].last_date, "Mar  5 2026");
  EXPECT_EQ(file[0].games_today, 1);
}

TEST_F(RemoteProgram, LeavingAtTheTitleScreenKeepsOnlyTheWrongPasswordCount) {
  // At the title screen the caller presses w, gives a wrong wizard password and quits, so the file
  // keeps only a record holding count 1, with no game, date or time.
  h.term.keys("y").keys("w").keys("spell\r").keys("q");
  EXPECT_EQ(h.run({"1"}), 0);
  EXPECT_EQ(on_file(), (std::vector<LoginRecord>{login("JOHN SMITH", "Jan 01 1970", 0, 0, 0, 1)}));
}

// ------------------------------------------------------------- two nodes

// Ends the games of `count` new callers named prefix0, prefix1 ... in a
// process of its own, each on a new Game; starts when the parent closes the gate.
bool end_games_in_child(const std::string& data_directory, const std::string& prefix, int count, int gate) {
  char c;
  if (read(gate, &c, 1) != 0) return false;
  FakeClock clock;
  clock.set(2026, 3, 5, 14, 3, 7);
  ScriptedTerminal term(clock, ScriptedTerminal::Side::Remote);
  Door door(term, clock);
  Rng rng;
  for (int i = 0; i < count; ++i) {
    Game g(door, rng);
    remote_call(g, data_directory, prefix + std::to_string(i));
    g.call.login = new_login_record(g.call.user_name);
    update_login_record(g);
    if (g.call.login_index < 0) return false;
  }
  return true;
}

// Each child writes 100 new callers, A0 to A99 and B0 to B99. If both nodes took the same free
// slot or both created the file, a record would be lost or overwritten, so the file must hold
// exactly 200 records, each with one game, under 200 distinct names.
TEST(LoginRecordNodes, TwoNodesEndingGamesAtOnceNeverShareASlot) {
  constexpr int kGames = 100;
  for (int round = 0; round < 5; ++round) {  // a lost race shows only now and then
    SCOPED_TRACE("round " + std::to_string(round));
    GameHarness fresh;  // no login-record file yet: both nodes may create it
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
      pid_t pid = fork();
      // The child closes its copy of the write end, or its own read would never see end of file;
      // _exit leaves without running the test framework's exit handlers inside the child.
      if (pid == 0) {
        close(gate[1]);
        _exit(end_games_in_child(fresh.config.data_directory, prefix, kGames, gate[0]) ? 0 : 1);
      }
      children.push_back(pid);
    }
    // The parent holds the last open write ends, so closing them makes both children's reads
    // return 0 at about the same moment.
    close(gate[0]);
    close(gate[1]);  // both start now
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed";
    }
    std::vector<LoginRecord> file = read_logins(fresh.data("PLAYERS"));
    std::set<std::string> names;
    for (const auto& r : file) {
      names.insert(r.login_name);
      EXPECT_EQ(r.games_today, 1) << r.login_name;
    }
    // 200 records means no update overwrote another's record; 200 distinct names means no two
    // games shared a slot.
    EXPECT_EQ(file.size(), 2u * kGames);
    EXPECT_EQ(names.size(), 2u * kGames) << "a slot was taken twice";
    EXPECT_EQ(fresh.error_log(), "");
  }
}

// --------------------------------------------------------------- editor

// The wizard at the local console with ALICE (locked out after two wrong
// passwords), a free slot and BOB (four wrong passwords) on file.
class LoginEditor : public ::testing::Test {
 protected:
  LoginEditor() {
    h.game.call.config = h.config;
    build_data_paths(h.game.call.paths, h.config.data_directory);
    // Colour is on so that the screen checks can read each cell's colours.
    h.use_colour();
    put_logins(h.data("PLAYERS"), {alice, login("<null>"), bob});
  }
  std::vector<LoginRecord> on_file() const { return read_logins(h.data("PLAYERS")); }

  // ALICE last played at 14:00 (50400), has 600 seconds today, two games, two wrong passwords and
  // is locked; BOB last played at 09:00, has four wrong passwords and is not locked.
  const LoginRecord alice = login("ALICE", "Mar  1 2026", k1400, 600, 2, 2, true);
  const LoginRecord bob = login("BOB", "Feb 28 2026", 9 * kHour, 0, 0, 4);
  GameHarness h;
};

TEST_F(LoginEditor, ListAndRecordScreens) {
  // The keys are: 1 and Enter open ALICE, Enter leaves her record, and Enter leaves the list. The
  // list numbers only named records, so the free slot takes no number and BOB, third on file, is
  // 2.
  h.term.keys("1\r").keys("\r").keys("\r");
  login_records_editor(h.game);
  auto list = h.local_screen_after("<CR> for next screen: ");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->row(0), "Current users in system are:") << list->dump();
  EXPECT_EQ(list->row(1), " 1 ALICE");
  EXPECT_EQ(list->row(2), " 2 BOB");
  EXPECT_EQ(list->row(3), "");
  EXPECT_EQ(list->row(21), "Enter the player number to look at.  <CR> for next screen:");
  EXPECT_EQ(list->cell(1, 1).fg, 3);
  EXPECT_TRUE(list->cell(1, 1).bold);
  EXPECT_EQ(list->cell(1, 3).fg, 7);
  EXPECT_EQ(list->cell(21, 0).bg, 2);

  auto record = h.local_screen_after("[]=>");
  ASSERT_TRUE(record);
  // Times are shown as HH:MM:SS followed by the raw seconds: 50400 is 14:00:00 and 600 is
  // 00:10:00.
  const char* rows[] = {
      "Name                     : ALICE",
      "Last Date Played         : Mar  1 2026",
      "Last Time Played         : 14:00:00  (50400)",
      "Time User Played         : 00:10:00  (600)",
      "Games Played Today       : 2",
      "# of Bad Wizard Passwords: 2",
      "Locked Out               : TRUE",
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(record->row(9 + i), rows[i]) << record->dump();
  EXPECT_EQ(record->row(17), "Reset  Delete  Lockout  Unlockout");
  EXPECT_EQ(record->row(18), "[]=>");
  EXPECT_EQ(record->cell(9, 0).fg, 6);   // labels cyan
  EXPECT_EQ(record->cell(9, 27).fg, 7);  // values white
  EXPECT_EQ(record->cell(14, 27).fg, 3);  // 1 to 3 wrong passwords: yellow
  Cell locked = record->cell(15, 27);
  EXPECT_EQ(locked.fg, 1);
  EXPECT_TRUE(locked.blink);
  EXPECT_EQ(record->cell(17, 0).fg, 3);
  EXPECT_TRUE(record->cell(17, 0).bold);
  EXPECT_EQ(on_file(), (std::vector<LoginRecord>{alice, login("<null>"), bob}));  // Enter writes nothing
}

// Each case runs the editor on the same starting file. R zeroes time, games and count and sets
// last_time to 1, while the lockout stays. U clears both lockout and count. L locks BOB, listed as
// 2, and keeps his count of 4. x is no command and changes nothing.
TEST_F(LoginEditor, KeysChangeTheRecordOnFile) {
  LoginRecord reset = alice;  // "R" keeps the lockout
  reset.last_time = 1;
  reset.time_today = 0;
  reset.games_today = 0;
  reset.bad_wizard_passwords = 0;
  LoginRecord unlocked = alice;  // "U" also clears the count
  unlocked.locked_out = false;
  unlocked.bad_wizard_passwords = 0;
  LoginRecord bob_locked = bob;
  bob_locked.locked_out = true;
  struct Case {
    const char* keys;
    std::vector<LoginRecord> after;
    const char* locked_row;  // row 15 when the record is shown again
  };
  const Case cases[] = {
      {"1\rr", {reset, login("<null>"), bob}, "Locked Out               : TRUE"},
      {"1\ru", {unlocked, login("<null>"), bob}, "Locked Out               : FALSE"},
      {"2\rl", {alice, login("<null>"), bob_locked}, "Locked Out               : TRUE"},
      {"1\rx", {alice, login("<null>"), bob}, "Locked Out               : TRUE"},  // no such command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case starts from the fixture's file and an empty screen log, since an earlier case
    // changed both.
    put_logins(h.data("PLAYERS"), {alice, login("<null>"), bob});
    h.term.local_out.clear();
    // After the command the record is shown again, so its second prompt gives the screen to check;
    // the two Enters then leave the record and the list.
    h.term.keys(c.keys).keys("\r").keys("\r");
    login_records_editor(h.game);
    EXPECT_EQ(on_file(), c.after);
    auto again = h.local_screen_after("[]=>", 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->row(15), c.locked_row) << again->dump();
  }
}

TEST_F(LoginEditor, DeleteFreesTheSlotAndListsAgain) {
  // Delete renames the record to "<null>" and keeps its other fields, which frees the slot; the
  // editor then shows the list again, where BOB becomes 1.
  h.term.keys("1\r").keys("d").keys("\r");
  login_records_editor(h.game);
  LoginRecord freed = alice;  // only the name changes
  freed.login_name = "<null>";
  EXPECT_EQ(on_file(), (std::vector<LoginRecord>{freed, login("<null>"), bob}));
  auto list = h.local_screen();
  EXPECT_EQ(list->row(1), " 1 BOB") << list->dump();
  EXPECT_EQ(list->row(2), "");
}

// Twenty names fit on a page, so the first page ends with row 20, "20 USER20". The second page
// numbers from 1 again, so USER21 is 1 and choosing 3 opens USER23.
TEST_F(LoginEditor, PagesOfTwentyNames) {
  std::vector<LoginRecord> many;
  for (int i = 1; i <= 25; ++i) many.push_back(login("USER" + std::to_string(i)));
  put_logins(h.data("PLAYERS"), many);
  // Next page, pick its third name, back to the list, leave at its first page.
  h.term.keys("\r").keys("3\r").keys("\r").keys("\r").keys("\r");
  login_records_editor(h.game);
  auto first = h.local_screen_after("<CR> for next screen: ");
  EXPECT_EQ(first->row(20), "20 USER20") << first->dump();
  auto second = h.local_screen_after("<CR> for next screen: ", 2);
  EXPECT_EQ(second->row(1), " 1 USER21") << second->dump();
  EXPECT_EQ(second->row(5), " 5 USER25");
  EXPECT_EQ(second->row(6), "");
  auto record = h.local_screen_after("[]=>");
  EXPECT_EQ(record->row(9), "Name                     : USER23") << record->dump();
}

// A file holding only a free slot lists nothing and says so on row 2. A missing file shows the
// open error with -3 on row 12 and also writes it to the error log. The space answers the -- More
// -- prompt after either message.
TEST_F(LoginEditor, EmptyOrMissingFile) {
  struct Case {
    bool exists;
    int row;
    std::string shown;
  };
  const Case cases[] = {{true, 2, "There are no characters on file."},
                        {false, 12, "ERROR - Unable to open player file (-3)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    h.term.local_out.clear();
    if (c.exists)
      put_logins(h.data("PLAYERS"), {login("<null>")});
    else
      std::remove(h.data("PLAYERS").c_str());
    h.term.keys(" ");
    login_records_editor(h.game);
    auto s = h.local_screen_after("-- More --");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->row(c.row), c.shown) << s->dump();
  }
  EXPECT_NE(h.error_log().find("ERROR - Unable to open player file (-3)"), std::string::npos);
}

}  // namespace
}  // namespace tav::test

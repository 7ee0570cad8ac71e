// Admission of a BBS caller: time classes, periods of the day, daily limits,
// the lockout and the time-definitions file, with the clock set by the test.
#include "session/admission.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <utility>

#include "support/game_fixture.h"
#include "support/printers.h"

namespace tav::test {
namespace {

constexpr std::int32_t kHour = 3600;
// 14:03:07 is 50587 seconds after midnight; tests add and subtract whole seconds from it.
constexpr std::int32_t k1403 = 14 * kHour + 3 * 60 + 7;  // the harness's time of day

// Class thresholds 10, 20 .. 80; in the one period of the day class k may
// play (k + 1) × 10 minutes per call, so the end of a call tells the class.
TimeDefinitions ten_to_eighty() {
  TimeDefinitions t;
  for (std::size_t k = 0; k < kTimeClasses; ++k) {
    // Class k needs security 10 × (k + 1), so class 0 starts at 10 and class 7 at 80; the
    // fixture's security of 25 lies between 20 and 30 and lands in class 1.
    t.class_min_security[k] = static_cast<std::int16_t>(10 * (k + 1));
    // Class 1, the fixture caller's class, gets 20 minutes a call unless a test overrides this
    // entry.
    t.periods[0].call_minutes[k] = static_cast<std::int16_t>(10 * (k + 1));
  }
  return t;
}

LoginRecord login(std::string name, std::string date, std::int32_t last_time, std::int32_t time_today,
                  std::int16_t games) {
  // Starts from a fresh record for the name and overwrites only the day's fields, so two records
  // built with the same arguments compare equal.
  LoginRecord r = new_login_record(name);
  r.last_date = std::move(date);
  r.last_time = last_time;
  r.time_today = time_today;
  r.games_today = games;
  return r;
}

// A remote caller, JOHN SMITH (security 25), whose call started now with an
// hour from the BBS; the game's parts are called directly.
class RemoteAdmission : public ::testing::Test {
 protected:
  RemoteAdmission() : h(ScriptedTerminal::Side::Remote) {
    // The game's copy of the config and its data paths are filled here because the admission
    // functions are called directly instead of through a full run.
    h.game.call.config = h.config;
    build_data_paths(h.game.call.paths, h.config.data_directory);
    DoorSession& s = h.door.session;
    // A non-zero port makes the call remote; the lockout test sets it to 0 to get a local game.
    s.comm_port = 1;
    s.terminal_mode = 2;
    s.security_level = 25;
    h.door.colour_enabled = true;
    h.game.call.user_name = s.user_name = "JOHN SMITH";
    // The BBS gives the caller one hour from 14:03:07; tests that need another allowance call
    // start_call again.
    start_call(k1403, k1403 + kHour);
  }
  void start_call(std::int32_t start, std::int32_t logoff) {
    DoorSession& s = h.door.session;
    // The start and the start of the allowance are kept equal, so whatever the admission code
    // counts from, it counts from the same second.
    s.start_time = s.allowance_start = start;
    // The BBS's end of the call; tests compare logoff_time after admission to see whether a class,
    // period or daily limit brought it earlier.
    s.logoff_time = logoff;
  }
  void write_times(const TimeDefinitions& t) {
    TimeDefinitionBytes b = encode_time_definitions(t);
    write_bytes(h.data("TAVRTIME"), std::string(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  void put_logins(const std::vector<LoginRecord>& records) {
    // Records are appended in the vector's order, so a record's position becomes the login_index
    // the admission code reports.
    std::string bytes;
    for (const auto& r : records) {
      LoginBytes b = encode_login(r);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    write_bytes(h.data("PLAYERS"), bytes);
  }
  // True when admitted; a refusal ends the session.
  bool admit() {
    // Queued before the call so that a refusal's pause has a key to read and admit_caller can go
    // on to end the session.
    h.term.keys(" ");  // for a "-- More --"
    try {
      // A refusal is seen only as the EndSession exception; an admission returns normally.
      admit_caller(h.game);
      return true;
    } catch (const EndSession&) {
      return false;
    }
  }
  // Passes the time-definitions path built in the constructor, the file that write_times fills.
  int period_check(TimeLimits& limits) { return check_time_period(h.game, h.game.call.paths[kTimeDefinitions], limits); }

  GameHarness h;
};

TEST_F(RemoteAdmission, SecurityPicksTheClassAndTheClassTheLengthOfTheCall) {
  struct Case {
    std::int16_t security;
    int result;
    int time_class;
  };
  // Security 5 and 9 are below class 0's threshold and give -2 with no class; 25 gives class 1 and
  // 20 minutes; 90 stays in class 7, the top one.
  const Case cases[] = {{5, -2, -1}, {9, -2, -1}, {10, 1, 0}, {25, 1, 1}, {79, 1, 6}, {80, 1, 7}, {90, 1, 7}};
  write_times(ten_to_eighty());
  for (const Case& c : cases) {
    SCOPED_TRACE("security " + std::to_string(c.security));
    h.door.session.security_level = c.security;
    // A ten-hour BBS allowance is longer than any class's call, so the class's minutes alone set
    // the end, e.g. class 1 ends at 50587 + 1200.
    start_call(k1403, k1403 + 10 * kHour);
    TimeLimits limits;
    EXPECT_EQ(period_check(limits), c.result);
    EXPECT_EQ(limits.time_class, c.time_class);
    if (c.result == 1) {
      // Only admitted calls have a class; a refused call's end is not checked.
      EXPECT_EQ(h.door.session.logoff_time, k1403 + (c.time_class + 1) * 600);
    }
  }
}

TEST_F(RemoteAdmission, PeriodOfTheDayIsChosenByTheStartOfTheCall) {
  // Period 0 from midnight (class 1 may not play), period 1 from 08:00 with
  // 30 minutes; a start of 0 in period 2 ends the list.
  TimeDefinitions two = ten_to_eighty();
  // No minutes for class 1 in period 0 makes a call there fail with -3 while the BBS's end is
  // kept.
  two.periods[0].call_minutes[1] = 0;
  two.periods[1].start = 8 * kHour;
  two.periods[1].call_minutes[1] = 30;
  // Every period used: a call after the last start falls in period 7.
  TimeDefinitions eight = ten_to_eighty();
  for (std::size_t j = 1; j < kTimePeriods; ++j) {
    // Period j starts j hours after midnight and gives class 1 j minutes, so the period chosen can
    // be read off the end of the call.
    eight.periods[j].start = static_cast<std::int32_t>(j) * kHour;
    eight.periods[j].call_minutes[1] = static_cast<std::int16_t>(j);
  }
  struct Case {
    const char* what;
    const TimeDefinitions& times;
    std::int32_t start, bbs_logoff;
    int result;
    std::int32_t logoff;
  };
  const Case cases[] = {
      {"07:59:59 is period 0", two, 8 * kHour - 1, 9 * kHour, -3, 9 * kHour},
      {"08:00:00 is period 1", two, 8 * kHour, 9 * kHour, 1, 8 * kHour + 1800},
      {"late evening is still period 1", two, 23 * kHour, 24 * kHour, 1, 23 * kHour + 1800},
      {"the BBS's earlier end stays", two, 8 * kHour, 8 * kHour + 600, 1, 8 * kHour + 600},
      {"03:00:00 is period 3", eight, 3 * kHour, 9 * kHour, 1, 3 * kHour + 180},
      {"after the last start is period 7", eight, 20 * kHour, 21 * kHour, 1, 20 * kHour + 420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_times(c.times);
    start_call(c.start, c.bbs_logoff);
    TimeLimits limits;
    // Chosen period traced: 03:00 in eight falls in period 3, 3 minutes, end 10800 + 180; 20:00
    // falls in period 7, end 72000 + 420.
    EXPECT_EQ(period_check(limits), c.result);
    // The end is the earlier of the BBS's end and the start plus the period's minutes, as the case
    // ending at 08:10 shows.
    EXPECT_EQ(h.door.session.logoff_time, c.logoff);
  }
}

TEST_F(RemoteAdmission, MissingOrShortTimeFileLeavesNoClassAndTheSysopHoursAtTheWholeDay) {
  for (bool short_file : {false, true}) {
    SCOPED_TRACE(short_file ? "short file" : "no file");
    // A file too short to hold the definitions; the reader reports -1 where a missing file gives
    // 0.
    if (short_file) write_bytes(h.data("TAVRTIME"), std::string(231, '\x01'));
    TimeLimits limits;
    EXPECT_EQ(period_check(limits), short_file ? -1 : 0);
    EXPECT_EQ(limits.time_class, -1);
    // Sysop hours fall back to the whole day, 00:00:00 to 23:59:59, in both cases.
    EXPECT_EQ(limits.definitions.sysop_from, 0);
    EXPECT_EQ(limits.definitions.sysop_until, 23 * kHour + 59 * 60 + 59);
    EXPECT_EQ(h.door.session.logoff_time, k1403 + kHour);
  }
}

TEST_F(RemoteAdmission, DailyRulesOnTheWorkingValues) {
  // Class 1 waits 30 minutes between games, has 3 games and 60 minutes a day.
  TimeDefinitions t = ten_to_eighty();
  // 600 minutes a call keeps the period from limiting the call, so only the daily rules move the
  // end.
  t.periods[0].call_minutes[1] = 600;
  t.wait_minutes[1] = 30;
  t.daily_runs[1] = 3;
  t.daily_minutes[1] = 60;
  write_times(t);
  struct Case {
    const char* what;
    int day, hour, min, sec;  // the clock, March 2026
    LoginRecord before;
    std::int32_t start, bbs_logoff;
    int result;
    LoginRecord after;
    std::int32_t logoff;
  };
  const std::int32_t k1400 = 14 * kHour;
  // E.g. the wait: last game ended 14:00 (50400), plus 30 minutes is 52200; at 52199 the wait is
  // not over (-1), at 52200 admission leaves 3600 − 600 = 3000 seconds and ends at 55200.
  const Case cases[] = {
      {"wait not over at 14:29:59", 5, 14, 29, 59, login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1),
       52199, 52199 + kHour, -1, login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1), 52199 + kHour},
      {"wait over at 14:30:00", 5, 14, 30, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1),
       52200, 52200 + kHour, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1), 52200 + 3000},
      {"next day: admitted at once, counters from 0", 6, 14, 1, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 3600, 3),
       50460, 50460 + kHour, 0, login("JOHN SMITH", "Mar  6 2026", k1400, 0, 0), 50460 + kHour},
      {"next day: the day's minutes still limit the call", 6, 14, 1, 0,
       login("JOHN SMITH", "Mar  5 2026", k1400, 3600, 3), 50460, 50460 + 2 * kHour, 0,
       login("JOHN SMITH", "Mar  6 2026", k1400, 0, 0), 50460 + kHour},
      {"third game still allowed", 5, 16, 0, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 0, 2),
       16 * kHour, 17 * kHour, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 0, 2), 17 * kHour},
      {"games used up", 5, 16, 0, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 0, 3),
       16 * kHour, 17 * kHour, -2, login("JOHN SMITH", "Mar  5 2026", k1400, 0, 3), 17 * kHour},
      {"minutes used up", 5, 16, 0, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 3600, 1),
       16 * kHour, 17 * kHour, -3, login("JOHN SMITH", "Mar  5 2026", k1400, 3600, 1), 17 * kHour},
      {"the call ends with the day's minutes", 5, 16, 0, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 3000, 1),
       16 * kHour, 17 * kHour, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 3000, 1), 16 * kHour + 600},
      {"a year later on the same date is another day", 5, 14, 10, 0, login("JOHN SMITH", "Mar  5 2025", k1400, 3600, 3),
       51000, 51000 + kHour, 0, login("JOHN SMITH", "Mar  5 2026", k1400, 0, 0), 51000 + kHour},
      // Midnight: a call from 23:50 whose BBS end (00:20) was carried past
      // 86400 ends with the day's last 10 minutes, at 24:00.
      {"minutes across midnight", 5, 23, 50, 0, login("JOHN SMITH", "Mar  5 2026", 20 * kHour, 3000, 1),
       23 * kHour + 3000, 86400 + 1200, 0, login("JOHN SMITH", "Mar  5 2026", 20 * kHour, 3000, 1), 86400},
      {"a game that ended at 23:50 makes no wait at 00:10", 6, 0, 10, 0,
       login("JOHN SMITH", "Mar  5 2026", 23 * kHour + 3000, 600, 1), 600, 600 + kHour, 0,
       login("JOHN SMITH", "Mar  6 2026", 23 * kHour + 3000, 0, 0), 600 + kHour},
      // The machine's clock set back since the last game: the day and the
      // wait go by the wall clock as it now stands.
      {"clock set back to before the last game's end: the wait counts from that end", 5, 13, 50, 0,
       login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1), 13 * kHour + 3000, 15 * kHour, -1,
       login("JOHN SMITH", "Mar  5 2026", k1400, 600, 1), 15 * kHour},
      {"clock set back over midnight: the day before is a day of its own", 5, 23, 50, 0,
       login("JOHN SMITH", "Mar  6 2026", 300, 3600, 3), 23 * kHour + 3000, 24 * kHour, 0,
       login("JOHN SMITH", "Mar  5 2026", 300, 0, 0), 24 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.clock.set(2026, 3, c.day, c.hour, c.min, c.sec);
    start_call(c.start, c.bbs_logoff);
    TimeLimits limits;
    // The period check must admit first, because it fills limits with the class and definitions
    // the daily rules read.
    ASSERT_EQ(period_check(limits), 1);
    h.door.session.logoff_time = c.bbs_logoff;  // only the daily rule's clamp is looked at
    // check_daily_limits edits this copy in place: on a new day it sets today's date and zeroes
    // time_today and games_today, keeping last_time.
    LoginRecord working = c.before;
    // Results seen here: 0 admits, -1 the wait, -2 the games, -3 the minutes.
    EXPECT_EQ(check_daily_limits(h.game, limits, working), c.result);
    EXPECT_EQ(working, c.after);
    // The end is the earlier of the BBS's end and now plus the day's remaining seconds, both kept
    // past 86400 across midnight: 85800 + 600 = 86400 beats 87600.
    EXPECT_EQ(h.door.session.logoff_time, c.logoff);
  }
}

TEST_F(RemoteAdmission, RefusalsShowTheirReasonAndLeaveTheFileAlone) {
  struct Case {
    const char* what;
    std::function<void(TimeDefinitions&, LoginRecord&)> arrange;
    std::string reason;  // row 21, centred
  };
  const Case cases[] = {
      {"security", [](TimeDefinitions& t, LoginRecord&) { t.class_min_security[0] = 30; },
       "Error - Insufficient security!  Check with the wizard MERLIN"},
      {"period", [](TimeDefinitions& t, LoginRecord&) { t.periods[0].call_minutes[1] = 0; },
       "Error - Insufficient security for this time period.  Try again later."},
      {"wait", [](TimeDefinitions& t, LoginRecord&) { t.wait_minutes[1] = 5; },
       "Error - You must wait longer before you can enter program, try later."},
      {"games", [](TimeDefinitions& t, LoginRecord&) { t.daily_runs[1] = 2; },
       "Error - Daily run limit exceeded!  Try again tomorrow."},
      {"minutes", [](TimeDefinitions& t, LoginRecord&) { t.daily_minutes[1] = 10; },
       "Error - You have you all of your daily time.  Try again tomorrow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.term.remote_out.clear();
    TimeDefinitions t = ten_to_eighty();
    // Two games today, the last ended a minute ago after ten minutes of play.
    LoginRecord r = login("JOHN SMITH", "Mar  5 2026", k1403 - 60, 600, 2);
    c.arrange(t, r);
    write_times(t);
    // A different name comes first, so the expected index 1 shows the caller's record is found by
    // name, not by position.
    put_logins({login("SOMEBODY ELSE", "Mar  1 2026", 0, 0, 0), r});
    // Kept to show a refusal writes nothing to the players file.
    std::string before = read_bytes(h.data("PLAYERS"));
    EXPECT_FALSE(admit());
    // The caller's record is located even though he is refused.
    EXPECT_EQ(h.game.call.login_index, 1);
    // The screen as the caller sees it at the pause (the key wipes the prompt).
    std::string out = h.term.remote_out;
    auto s = std::make_unique<VtermScreen>(24, 80);
    // The screen is cut after the ten characters of "-- More --", before the queued key clears the
    // prompt.
    s->feed(out.substr(0, out.find("-- More --") + 10));
    // Centring puts 39 − length / 2 spaces in front: the 54-character run-limit message gets 12.
    EXPECT_EQ(s->row(21), std::string(39 - c.reason.size() / 2, ' ') + c.reason) << s->dump();
    EXPECT_EQ(s->row(22).substr(0, 10), "-- More --");
    EXPECT_EQ(read_bytes(h.data("PLAYERS")), before);
  }
}

TEST_F(RemoteAdmission, LockedOutCallerIsRefusedOnlyRemotely) {
  LoginRecord locked = login("JOHN SMITH", "Mar  1 2026", 0, 0, 0);
  // Only the lock flag differs from an ordinary record with no games today.
  locked.locked_out = true;
  put_logins({locked});
  EXPECT_FALSE(admit());
  auto s = h.remote_screen();
  EXPECT_EQ(s->row(0), "The Tavrenoth privileges for the account 'JOHN SMITH' have been revoked.") << s->dump();
  EXPECT_EQ(s->row(1), "Contact the wizard MERLIN for further information.");
  // The first cell of the refusal is drawn with foreground colour 1.
  EXPECT_EQ(s->cell(0, 0).fg, 1);
  EXPECT_NE(h.error_log().find("Locked out user tried to play"), std::string::npos);

  // A local game has no login record: the same name plays.
  h.door.session.comm_port = 0;
  EXPECT_TRUE(admit());
  // -1 shows no login record was looked up or created for the local game.
  EXPECT_EQ(h.game.call.login_index, -1);
  EXPECT_FALSE(h.game.call.login.locked_out);
}

TEST_F(RemoteAdmission, WithoutTimeDefinitionsEveryGameStartsCountingFromZero) {
  // Seven games today on file: without time definitions nothing limits him
  // and the counters of this game start from 0.
  put_logins({login("JOHN SMITH", "Mar  5 2026", k1403 - 60, 5000, 7)});
  ASSERT_TRUE(admit());
  EXPECT_EQ(h.game.call.login_index, 0);
  // The date and last_time are kept; only the day's counters are zeroed for this game.
  EXPECT_EQ(h.game.call.login, login("JOHN SMITH", "Mar  5 2026", k1403 - 60, 0, 0));
  EXPECT_EQ(h.door.session.logoff_time, k1403 + kHour);
  // The end of the game counts this one game.
  update_login_record(h.game);
  // One record's size shows the caller's record is rewritten in place, not appended.
  EXPECT_EQ(read_bytes(h.data("PLAYERS")).size(), LoginRecord::kSize);
  // The fake clock has not moved, so time_today stays 0, last_time becomes 14:03:07 and one game
  // is counted.
  EXPECT_EQ(h.game.call.login, login("JOHN SMITH", "Mar  5 2026", k1403, 0, 1));
}

TEST_F(RemoteAdmission, ShortTimeDefinitionsAreLoggedAndTheCallerAdmittedWithoutLimits) {
  TimeDefinitions t = ten_to_eighty();
  t.daily_runs[1] = 1;
  TimeDefinitionBytes b = encode_time_definitions(t);
  // Only the first 200 bytes of a full encoding are written, so reading fails and the run limit of
  // one game is never applied.
  write_bytes(h.data("TAVRTIME"), std::string(reinterpret_cast<const char*>(b.data()), 200));
  put_logins({login("JOHN SMITH", "Mar  5 2026", k1403 - 60, 5000, 7)});
  ASSERT_TRUE(admit());
  EXPECT_NE(h.error_log().find("\nError - Reading time definitions\n"), std::string::npos) << h.error_log();
  // The seven games on file do not refuse him; the counter starts at 0 as with no file.
  EXPECT_EQ(h.game.call.login.games_today, 0);
  EXPECT_EQ(h.door.session.logoff_time, k1403 + kHour);
}

TEST(AdmissionText, TimesAndDates) {
  EXPECT_EQ(parse_hms("00:00:00"), 0);
  EXPECT_EQ(parse_hms("23:59:59"), 86399);
  // Seconds since midnight: 8 × 3600 + 5 × 60 + 9 = 29109.
  EXPECT_EQ(parse_hms("08:05:09"), 8 * 3600 + 5 * 60 + 9);
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Mar  5 2026", "MAR 05 2026", true},  {"Jan 01 1970", "Jan  1 1970", true},
      {"Mar  5 2026", "Mar  6 2026", false}, {"Mar  5 2026", "Mar  5 2025", false},
      {"Feb 28 2026", "Mar  1 2026", false}, {"Dec 31 2025", "Jan  1 2026", false},
      {"Feb 29 2028", "Mar  1 2028", false}, {"Dec 31 2028", "Jan  1 2029", false},
      {"Feb 29 2000", "Mar  1 2000", false},
  };
  // Two dates are the same day exactly when their day numbers are equal.
  for (const Case& c : cases) EXPECT_EQ(day_number(c.a) == day_number(c.b), c.same) << c.a << " / " << c.b;
  // Consecutive days, leap days and years' ends among them, are one apart.
  for (const auto& [day, next] : {std::pair{"Feb 28 2028", "Feb 29 2028"}, {"Feb 29 2028", "Mar  1 2028"},
                                  {"Dec 31 2028", "Jan  1 2029"}, {"Feb 28 2100", "Mar  1 2100"},
                                  {"Dec 31 2025", "Jan  1 2026"}})
    EXPECT_EQ(day_number(next) - day_number(day), 1) << day;
}

}  // namespace
}  // namespace tav::test

// Whole calls through admission to the end of the game, over the fake clock:
// for each drop-file kind, BBS logon time, door start and daily limit, the
// minutes the caller is granted and the login record the game writes,
// midnight crossings and the machine's clock set during a call included.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "admin/login_records.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"
#include "support/printers.h"

namespace tav::test {
namespace {

constexpr std::int32_t hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

std::string lines(const std::vector<std::string>& l) {
  std::string out;
  for (const auto& s : l) out += s + "\r\n";
  return out;
}

std::string record(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> fields) {
  std::string r(size, '\0');
  for (const auto& [at, bytes] : fields) r.replace(at, bytes.size(), bytes);
  return r;
}
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::int32_t v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

LoginRecord login(std::string date, std::int32_t last_time, std::int32_t time_today, std::int16_t games) {
  LoginRecord r = new_login_record("JOHN SMITH");
  r.last_date = std::move(date);
  r.last_time = last_time;
  r.time_today = time_today;
  r.games_today = games;
  return r;
}

// The drop files of a kind for JOHN SMITH on node 1, who may stay `minutes`
// from the BBS's logon at `logon` (the kinds that know a logon time) or
// from now.
using DropFiles = std::function<void(GameHarness&, std::int32_t logon, int minutes)>;

void gap(GameHarness& h, std::int32_t, int minutes) { write_bytes(h.dir / "DOOR.SYS", door_sys(minutes * 60)); }

void monitor(GameHarness& h, std::int32_t logon, int minutes) {
  // The time-off file says when the caller must be off; NAMES.DOR who he is.
  write_bytes(h.dir / "timeoff1.dor",
              lines({std::to_string((logon + minutes * 60) % 86400), "1", "0", "0", "0", "2", h.dir.path(), "x"}));
  write_bytes(h.dir / "NAMES.DOR", record(64, {{0, "JOHN SMITH"}}));
}

void pcboard(GameHarness& h, std::int32_t logon, int minutes) {
  std::string sys(128, ' ');
  sys.replace(0, 2, "-1");
  sys.replace(4, 2, " 0");
  sys.replace(14, 10, "JOHN SMITH");
  sys.replace(56, 2, "-1");
  sys.replace(72, 4, le32(logon));
  sys.replace(76, 4, le32(minutes * 60));
  write_bytes(h.dir / "PCBOARD.SYS", sys);
}

// RBBS 15: the messages file's node record names him, his user record says
// how many minutes he has used already (from `logon` to now), the security
// time table gives his level `minutes` a day.
DropFiles rbbs15(std::int32_t now) {
  return [now](GameHarness& h, std::int32_t logon, int minutes) {
    write_bytes(h.dir / "MESSAGES", record(256, {{128, "JOHN SMITH"}}));
    write_bytes(h.dir / "USERS", record(128, {{0, "JOHN SMITH"},
                                              {46, le16(100)},
                                              {53, "2"},
                                              {60, std::string(1, '\x17')},
                                              {126, le16((now - logon) / 60)}}));
    write_bytes(h.dir / "RBBSTIME.DEF", lines({"x,100," + std::to_string(minutes)}));
  };
}

struct Case {
  const char* what;
  const char* kind;
  DropFiles drop_files;
  int day;                // March 2026: the door starts on this day ...
  std::int32_t start;     // ... at this time of day
  std::int32_t logon;     // when the BBS says the caller logged on
  int bbs_minutes;        // what the BBS allows, from the logon
  int daily_minutes;      // the caller's class may play this long a day (0: no limit)
  LoginRecord before;     // on file before the call
  int play_seconds;       // at the main prompt, then he hangs up
  int granted;            // minutes the first prompt shows
  LoginRecord after;      // on file after the call
};

TEST(AdmissionCalls, MinutesGrantedAndTheLoginRecordWritten) {
  const std::int32_t k1403 = hms(14, 3, 7);
  const LoginRecord yesterday = login("Mar  4 2026", hms(20, 0, 0), 3000, 3);
  const Case cases[] = {
      {"a plain call", "GAP", gap, 5, k1403, k1403, 45, 0, yesterday, 7, 45,
       login("Mar  5 2026", k1403 + 7, 7, 1)},
      // The first game of the day keeps to the day's limit.
      {"first game of the day, 10 daily minutes", "GAP", gap, 5, k1403, k1403, 45, 10, yesterday, 7, 10,
       login("Mar  5 2026", k1403 + 7, 7, 1)},
      {"later game, 5 of 20 minutes used", "GAP", gap, 5, k1403, k1403, 45, 20,
       login("Mar  5 2026", hms(9, 0, 0), 300, 1), 7, 15, login("Mar  5 2026", k1403 + 7, 307, 2)},
      // The time-off file says only when the call ends: the game counts from its start.
      {"MONITOR", "MONITOR", monitor, 5, k1403, k1403, 30, 0, yesterday, 7, 30,
       login("Mar  5 2026", k1403 + 7, 7, 1)},
      {"MONITOR with a daily limit, next call", "MONITOR", monitor, 5, k1403, k1403, 30, 20,
       login("Mar  5 2026", hms(9, 0, 0), 7, 1), 7, 19, login("Mar  5 2026", k1403 + 7, 14, 2)},
      // Kinds whose allowance runs from the BBS logon: only the door's own time counts.
      {"RBBS15, 15 minutes used on the BBS", "RBBS15", rbbs15(k1403), 5, k1403, k1403 - 900, 60, 0, yesterday, 11,
       45, login("Mar  5 2026", k1403 + 11, 11, 1)},
      {"older PCBoard, logged on 10 minutes ago", "PCBOARD", pcboard, 5, k1403, k1403 - 600, 60, 0, yesterday, 11,
       50, login("Mar  5 2026", k1403 + 11, 11, 1)},
      // Logged on at 23:50 for half an hour, the door started at 00:05.
      {"older PCBoard across midnight", "PCBOARD", pcboard, 6, hms(0, 5, 0), hms(23, 50, 0), 30, 0,
       login("Mar  5 2026", hms(23, 0, 0), 600, 2), 11, 15, login("Mar  6 2026", hms(0, 5, 11), 11, 1)},
      // A game from 23:59:50 to 00:00:10 is the new day's first, with 10 seconds.
      {"a game across midnight", "GAP", gap, 5, hms(23, 59, 50), hms(23, 59, 50), 45, 0,
       login("Mar  5 2026", hms(20, 0, 0), 600, 2), 20, 45, login("Mar  6 2026", 10, 10, 1)},
      {"a game across midnight, daily limit", "GAP", gap, 5, hms(23, 59, 50), hms(23, 59, 50), 45, 30,
       login("Mar  5 2026", hms(20, 0, 0), 600, 2), 20, 20, login("Mar  6 2026", 10, 10, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness h(ScriptedTerminal::Side::Remote);
    InDirectory here(h.dir.path());
    h.config.bbs_type = c.kind;
    const char names[] = "MESSAGES\0\0\0\0\0USERS\0\0\0\0\0\0\0\0RBBSTIME.DEF";
    std::copy(names, names + 39, h.config.rbbs_file_names.begin());
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    h.clock.set(2026, 3, c.day, c.start / 3600, c.start / 60 % 60, c.start % 60);
    c.drop_files(h, c.logon, c.bbs_minutes);
    // Every class plays all day; the caller's class (7) has the day's limit.
    TimeDefinitions t;
    t.periods[0].call_minutes.fill(600);
    t.daily_minutes[7] = static_cast<std::int16_t>(c.daily_minutes);
    TimeDefinitionBytes tb = encode_time_definitions(t);
    write_bytes(h.data("TAVRTIME"), std::string(tb.begin(), tb.end()));
    LoginBytes lb = encode_login(c.before);
    write_bytes(h.data("PLAYERS"), std::string(lb.begin(), lb.end()));
    CharacterRecord thorin = make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.last_used = static_cast<std::int16_t>(kFixtureDay + c.day - 5);
    h.put_characters({thorin});

    h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r").pause_s(c.play_seconds);
    EXPECT_EQ(h.run({"1"}), 0);
    const std::string& out = h.term.remote_out;
    const std::size_t prompt = out.find("]=>");
    ASSERT_NE(prompt, std::string::npos) << h.error_log();
    auto screen = std::make_unique<VtermScreen>(24, 80);
    screen->feed(out.substr(0, prompt + 3));
    EXPECT_EQ(screen->row(7).substr(0, screen->row(7).find("=>") + 2), "[" + std::to_string(c.granted) + "]=>")
        << screen->dump();
    EXPECT_EQ(read_records(h.data("PLAYERS"), decode_login), std::vector<LoginRecord>{c.after});
  }
}

// Calls during which the machine's clock is set (back, forward, over
// midnight): the caller's quiet time and his day's count go by the time he
// really played, so a clock set back neither throws him out nor uses up his
// day.
TEST(ClockSteps, TheDaysCountGetsTheTimeReallyPlayed) {
  struct Case {
    const char* what;
    int day;                // March 2026: the door starts on this day ...
    std::int32_t start;     // ... at this time of day
    std::int64_t step_s;    // the clock is set by this much at the first prompt
    int play_seconds;       // then he plays this long and hangs up
    LoginRecord after;      // on file after the call
  };
  const std::int32_t k1403 = hms(14, 3, 7);
  const Case cases[] = {
      {"left alone", 5, k1403, 0, 7, login("Mar  5 2026", k1403 + 7, 7, 1)},
      {"set back an hour", 5, k1403, -3600, 7, login("Mar  5 2026", k1403 - 3600 + 7, 7, 1)},
      {"set forward two hours", 5, k1403, 7200, 7, login("Mar  5 2026", k1403 + 7200 + 7, 7, 1)},
      // Set forward past midnight, the game is the new day's first.
      {"set forward over midnight", 5, hms(23, 0, 0), 7200, 7, login("Mar  6 2026", hms(1, 0, 7), 7, 1)},
      {"midnight passing", 5, hms(23, 59, 50), 0, 20, login("Mar  6 2026", 10, 10, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness h(ScriptedTerminal::Side::Remote);
    InDirectory here(h.dir.path());
    h.config.bbs_type = "GAP";
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    write_bytes(h.dir / "DOOR.SYS", door_sys());
    h.clock.set(2026, 3, c.day, c.start / 3600, c.start / 60 % 60, c.start % 60);
    // Every class plays all day, an hour a day.
    TimeDefinitions t;
    t.periods[0].call_minutes.fill(600);
    t.daily_minutes.fill(60);
    TimeDefinitionBytes tb = encode_time_definitions(t);
    write_bytes(h.data("TAVRTIME"), std::string(tb.begin(), tb.end()));
    LoginBytes lb = encode_login(login("Mar  4 2026", hms(20, 0, 0), 3000, 3));
    write_bytes(h.data("PLAYERS"), std::string(lb.begin(), lb.end()));
    CharacterRecord thorin = make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.last_used = static_cast<std::int16_t>(kFixtureDay + c.day - 5);
    h.put_characters({thorin});

    h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r");
    h.term.then([&] { h.clock.set_ms(h.clock.now_ms() + c.step_s * 1000); }).pause_s(c.play_seconds);
    EXPECT_EQ(h.run({"1"}), 0);
    EXPECT_EQ(read_records(h.data("PLAYERS"), decode_login), std::vector<LoginRecord>{c.after});
    EXPECT_EQ(h.error_log().find("No activity"), std::string::npos) << h.error_log();
  }
}

// A local game's quiet time is counted as a call's: the sysop setting the
// clock while he types does not end his game.
TEST(ClockSteps, ALocalGameGoesOnWhenTheClockIsSet) {
  for (std::int64_t step_s : {-3600, 7200}) {
    SCOPED_TRACE(step_s);
    GameHarness h;
    CharacterRecord thorin = make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.y = 20;
    h.put_characters({thorin});
    // The clock is set while he types his character's name.
    h.term.keys("john\r").keys("y").keys("y").keys("tho");
    h.term.then([&] { h.clock.set_ms(h.clock.now_ms() + step_s * 1000); });
    h.term.keys("rin\r").keys("pw\r").keys("8").keys("q").keys("y");
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.error_log(), "");
    ASSERT_EQ(h.characters().size(), 1u);
    EXPECT_GT(h.characters()[0].y, 20) << "the step north was taken and saved";
  }
}

}  // namespace
}  // namespace tav::test

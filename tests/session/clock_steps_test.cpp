// Whole calls during which the machine's clock is set (back, forward, over
// midnight): the caller's quiet time and his day's count go by the time he
// really played, so a clock set back neither throws him out nor uses up his
// day.
#include <gtest/gtest.h>

#include <string>

#include "admin/login_records.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"
#include "support/printers.h"

namespace tav::test {
namespace {

constexpr std::int32_t hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

LoginRecord login(std::string date, std::int32_t last_time, std::int32_t time_today, std::int16_t games) {
  LoginRecord r = new_login_record("JOHN SMITH");
  r.last_date = std::move(date);
  r.last_time = last_time;
  r.time_today = time_today;
  r.games_today = games;
  return r;
}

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

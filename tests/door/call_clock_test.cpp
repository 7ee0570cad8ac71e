#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "door/terminal.h"

namespace tav {
namespace {

// A remote call of ten minutes whose machine clock is changed meanwhile;
// it starts at 14:00 unless a test says otherwise.
struct Call {
  explicit Call(int hour = 14, int min = 0) : term(clock, ScriptedTerminal::Side::Remote), door(term, clock) {
    clock.set(2026, 3, 5, hour, min, 0);
    door.session.comm_port = 1;
    door.session.start_time = door.session.allowance_start = hour * 3600 + min * 60;
    door.session.logoff_time = door.session.start_time + 600;
    door.session.warning_pending = 0;
    door.start_call_clock();
  }
  FakeClock clock;
  ScriptedTerminal term;
  Door door;
};

TEST(CallClock, SettingTheMachinesClockNeitherCutsACallShortNorStretchesIt) {
  struct Case {
    const char* what;
    int hour, min;  // the call starts then
    std::int64_t wall_jump_ms;
  } cases[] = {{"set back an hour", 14, 0, -3'600'000},
               {"set forward two hours", 14, 0, 7'200'000},
               {"left alone", 14, 0, 0},
               {"over midnight, left alone", 23, 55, 0},
               {"set back over midnight", 0, 5, -3'600'000},
               {"set forward over midnight", 23, 55, 7'200'000},
               {"a day set forward", 14, 0, 86'400'000}};
  for (const auto& c : cases) {
    Call call(c.hour, c.min);
    call.clock.set_ms(call.clock.now_ms() + c.wall_jump_ms);
    call.clock.advance_ms(600'000);
    EXPECT_EQ(call.door.check_time_left(), 0) << c.what << ": the ten minutes are not over yet";
    call.clock.advance_ms(1'000);
    EXPECT_EQ(call.door.check_time_left(), -2) << c.what;
  }
}

// Five quiet minutes end a call: not sooner and not later for a clock set
// while the caller thinks, or for midnight passing meanwhile.
TEST(CallClock, QuietTimeIsCountedByTheCallsClock) {
  struct Case {
    const char* what;
    int hour, min;
    std::int64_t wall_jump_ms;
  } cases[] = {{"left alone", 14, 0, 0},
               {"set back an hour", 14, 0, -3'600'000},
               {"set forward two hours", 14, 0, 7'200'000},
               {"over midnight", 23, 58, 0},
               {"set back over midnight", 0, 2, -3'600'000},
               {"set forward over midnight", 23, 58, 7'200'000}};
  for (const auto& c : cases) {
    for (int quiet : {299, 301}) {
      SCOPED_TRACE(std::string(c.what) + ", quiet for " + std::to_string(quiet) + " s");
      Call call(c.hour, c.min);
      call.door.session.logoff_time += 3600;
      call.term.then([&] { call.clock.set_ms(call.clock.now_ms() + c.wall_jump_ms); })
          .pause_s(quiet)
          .keys("a");
      EXPECT_EQ(call.door.wait_key(), quiet < 300 ? 'a' : key::Inactive);
    }
  }
}

}  // namespace
}  // namespace tav

#include <gtest/gtest.h>

#include "door/door.h"
#include "door/terminal.h"

namespace tav {
namespace {

// A remote call of ten minutes whose machine clock is changed meanwhile.
struct Call {
  Call() : term(clock, ScriptedTerminal::Side::Remote), door(term, clock) {
    clock.set(2026, 3, 5, 14, 0, 0);
    door.session.comm_port = 1;
    door.session.start_time = door.session.allowance_start = 50400;
    door.session.logoff_time = 50400 + 600;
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
    std::int64_t wall_jump_ms;
  } cases[] = {{"set back an hour", -3'600'000}, {"set forward two hours", 7'200'000}, {"left alone", 0}};
  for (const auto& c : cases) {
    Call call;
    call.clock.set_ms(call.clock.now_ms() + c.wall_jump_ms);
    call.clock.advance_ms(600'000);
    EXPECT_EQ(call.door.check_time_left(), 0) << c.what << ": the ten minutes are not over yet";
    call.clock.advance_ms(1'000);
    EXPECT_EQ(call.door.check_time_left(), -2) << c.what;
  }
}

}  // namespace
}  // namespace tav

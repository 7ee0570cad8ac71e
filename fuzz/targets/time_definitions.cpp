// The time definitions (TAVRTIME) and the admission rules that read them.
// The input: the record (232 bytes), then the caller's security level (2),
// the time of day the call started (4), the clock in seconds since 1970 (4)
// and the caller's login record (57); missing bytes are zeros.
#include <climits>
#include <string>

#include "door/clock.h"
#include "door/door.h"
#include "door/rng.h"
#include "door/terminal.h"
#include "fuzz_support.h"
#include "session/admission.h"
#include "state/game.h"
#include "state/login_record.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::round_trip(input, decode_time_definitions, encode_time_definitions);
  const auto tail = fuzz::fixed_bytes<10 + LoginRecord::kSize>(input.substr(std::min(input.size(), TimeDefinitions::kSize)));
  auto number = [&tail](std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(tail[at + i]) << (8 * i);
    return v;
  };

  const fuzz::Scratch& scratch = fuzz::Scratch::get();
  scratch.write("TAVRTIME", input.substr(0, std::min(input.size(), TimeDefinitions::kSize)));
  FakeClock clock(static_cast<std::int64_t>(number(6, 4)) * 1000);
  ScriptedTerminal terminal(clock);
  Door door(terminal, clock);
  Rng rng;
  Game g(door, rng);
  door.session.comm_port = 1;
  door.session.security_level = static_cast<std::int16_t>(number(0, 2));
  door.session.start_time = static_cast<std::int32_t>(number(2, 4) % 86400);
  door.session.logoff_time = INT32_MAX;
  LoginBytes login{};
  std::copy_n(tail.begin() + 10, login.size(), login.begin());
  LoginRecord working = decode_login(login);

  TimeLimits limits;
  const int period = check_time_period(g, scratch / "TAVRTIME", limits);
  FUZZ_CHECK(period >= -3 && period <= 1);
  FUZZ_CHECK(limits.time_class >= -1 && limits.time_class < static_cast<int>(kTimeClasses));
  if (period == 1 || period == -3) FUZZ_CHECK(limits.time_class >= 0);
  if (period <= 0 && period != -3) FUZZ_CHECK(limits.time_class == -1);
  const std::int32_t end_after_period = door.session.logoff_time;
  const int daily = check_daily_limits(g, limits, working);
  FUZZ_CHECK(daily >= -3 && daily <= 0);
  // The rules only ever bring the end of the call nearer.
  FUZZ_CHECK(door.session.logoff_time <= end_after_period);
  return 0;
}

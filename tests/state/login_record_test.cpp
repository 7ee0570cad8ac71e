/*
 * Tests the fixed-size login and time-definition records. Each record is checked two ways:
 * hand-built little-endian bytes must decode to known field values and encode back to the same
 * bytes, and records filled from a seeded Rng must come through encode then decode unchanged. The
 * seeds are fixed, so every run draws the same values. A separate case shows that a text field
 * filling its whole width without a NUL is cut at that width and does not spill into the next
 * field.
 */
#include "state/login_record.h"

#include <gtest/gtest.h>

#include "door/rng.h"
#include "record_bytes.h"

namespace tav {
namespace {

using test::Bytes;
using test::join;
using test::text_field;

// The fields are joined in record order with no padding between them: 32 + 12 + 4 + 4 + 2 + 2 + 1
// = 57 bytes.
const Bytes kLogin = join({
    text_field("JOHN Q PUBLIC", 32),  // login_name
    text_field("Mar  5 2026", 12),    // last_date
    {0x10, 0xEF, 0x00, 0x00},         // last_time = 61200 (17:00:00)
    {0x10, 0x0E, 0x00, 0x00},         // time_today = 3600
    {0x02, 0x00},                     // games_today = 2
    {0x03, 0x00},                     // bad_wizard_passwords = 3
    {0x01},                           // locked_out
});

TEST(LoginRecordCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  auto bytes = test::record_bytes<LoginRecord::kSize>(kLogin);
  LoginRecord r = decode_login(bytes);
  EXPECT_EQ(r.login_name, "JOHN Q PUBLIC");
  EXPECT_EQ(r.last_date, "Mar  5 2026");
  EXPECT_EQ(r.last_time, 61200);
  EXPECT_EQ(r.time_today, 3600);
  EXPECT_EQ(r.games_today, 2);
  EXPECT_EQ(r.bad_wizard_passwords, 3);
  EXPECT_TRUE(r.locked_out);
  // Re-encoding the decoded record must give back every byte, so no field can be lost, moved or
  // widened.
  EXPECT_EQ(encode_login(r), bytes);
}

TEST(LoginRecordCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(4242);
  // The length is draw_mod(max + 1), from 0 to max, so empty strings come up too. Each character
  // is '!' plus 0 to 93, so codes 33 to 126: printable, with no space and no NUL.
  auto text = [&](std::size_t max) {
    std::string s(static_cast<std::size_t>(rng.draw_mod(static_cast<int>(max) + 1)), ' ');
    for (char& ch : s) ch = static_cast<char>('!' + rng.draw_mod(94));
    return s;
  };
  for (int round = 0; round < 30; ++round) {
    LoginRecord r;
    r.login_name = text(31);
    r.last_date = text(11);
    // The numeric fields get scaled and shifted draws, not small constants, so the encoding is
    // tried on many different values.
    r.last_time = rng.draw() * 3 - 20000;
    r.time_today = rng.draw() << 10;
    r.games_today = static_cast<std::int16_t>(rng.draw() - 16384);
    r.bad_wizard_passwords = static_cast<std::int16_t>(rng.draw_mod(10));
    r.locked_out = rng.draw_mod(2) == 1;
    // ASSERT stops at the first round that fails, and the message names that round.
    ASSERT_EQ(decode_login(encode_login(r)), r) << "round " << round;
  }
}

// Overwriting all 32 name bytes leaves no terminating NUL in the field. The name must decode as
// exactly 32 'Z's, and last_date, which follows it, must be unaffected.
TEST(LoginRecordCodec, NameWithoutItsNulStopsAtItsWidth) {
  Bytes b = kLogin;
  for (int i = 0; i < 32; ++i) b[i] = 'Z';
  LoginRecord r = decode_login(test::record_bytes<LoginRecord::kSize>(b));
  EXPECT_EQ(r.login_name, std::string(32, 'Z'));
  EXPECT_EQ(r.last_date, "Mar  5 2026");
}

// Classes 0..7 as one int16 array: each entry written out.
const Bytes kTimes = join({
    {0x10, 0x0E, 0x00, 0x00},  // sysop_from = 3600 (01:00:00)
    {0x7F, 0x51, 0x01, 0x00},  // sysop_until = 86399 (23:59:59)
    {0x00, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00,   // class_min_security = 0, 10, 20, 30,
     0x28, 0x00, 0x32, 0x00, 0x64, 0x00, 0xFF, 0x7F},  //   40, 50, 100, 32767
    {0x1E, 0x00, 0x2D, 0x00, 0x3C, 0x00, 0x5A, 0x00,   // daily_minutes = 30, 45, 60, 90,
     0x78, 0x00, 0xB4, 0x00, 0xF0, 0x00, 0x00, 0x00},  //   120, 180, 240, 0 (no limit)
    {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,   // daily_runs = 1, 2, 3, 4,
     0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x00, 0x00},  //   5, 6, 7, 0 (no limit)
    {0x3C, 0x00, 0x1E, 0x00, 0x0F, 0x00, 0x0A, 0x00,   // wait_minutes = 60, 30, 15, 10,
     0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},  //   5, 0, 0, -1
    {0x00, 0x00, 0x00, 0x00},                          // periods[0].start = 0 (the day begins)
    {0x00, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00,   // periods[0].call_minutes = 0, 10, 20, 30,
     0x28, 0x00, 0x32, 0x00, 0x3C, 0x00, 0x78, 0x00},  //   40, 50, 60, 120
    {0x80, 0x70, 0x00, 0x00},                          // periods[1].start = 28800 (08:00:00)
    {0x05, 0x00, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00,   // periods[1].call_minutes = 5 for every class
     0x05, 0x00, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00},
    Bytes(6 * 20, 0x00),                               // periods[2..7]: start 0 ends the list
});

// The time definitions hold four per-class arrays of eight int16 values and a list of periods.
// Each period is a 4-byte start followed by eight int16 call minutes, 20 bytes in all.
TEST(TimeDefinitionsCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  auto bytes = test::record_bytes<TimeDefinitions::kSize>(kTimes);
  TimeDefinitions t = decode_time_definitions(bytes);
  EXPECT_EQ(t.sysop_from, 3600);
  EXPECT_EQ(t.sysop_until, 86399);
  EXPECT_EQ(t.class_min_security, (std::array<std::int16_t, 8>{0, 10, 20, 30, 40, 50, 100, 32767}));
  EXPECT_EQ(t.daily_minutes, (std::array<std::int16_t, 8>{30, 45, 60, 90, 120, 180, 240, 0}));
  EXPECT_EQ(t.daily_runs, (std::array<std::int16_t, 8>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(t.wait_minutes, (std::array<std::int16_t, 8>{60, 30, 15, 10, 5, 0, 0, -1}));
  EXPECT_EQ(t.periods[0].start, 0);
  EXPECT_EQ(t.periods[0].call_minutes, (std::array<std::int16_t, 8>{0, 10, 20, 30, 40, 50, 60, 120}));
  EXPECT_EQ(t.periods[1].start, 28800);
  EXPECT_EQ(t.periods[1].call_minutes, (std::array<std::int16_t, 8>{5, 5, 5, 5, 5, 5, 5, 5}));
  // Every period after the second comes from the 6 × 20 zero bytes, so it must equal a
  // default-constructed TimePeriod.
  for (std::size_t p = 2; p < kTimePeriods; ++p) EXPECT_EQ(t.periods[p], TimePeriod{}) << "period " << p;
  EXPECT_EQ(encode_time_definitions(t), bytes);
}

TEST(TimeDefinitionsCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(9);
  // The cast to int16 keeps each value within the range of the field.
  auto i16 = [&] { return static_cast<std::int16_t>(rng.draw() * 2 - 32768); };
  TimeDefinitions t;
  t.sysop_from = rng.draw() * 2;
  t.sysop_until = rng.draw() * 3;
  // Pointers to the four per-class arrays let one loop fill all eight entries of each.
  for (auto* a : {&t.class_min_security, &t.daily_minutes, &t.daily_runs, &t.wait_minutes}) {
    for (auto& v : *a) v = i16();
  }
  for (auto& period : t.periods) {
    period.start = rng.draw() * 2;
    for (auto& v : period.call_minutes) v = i16();
  }
  // Comparing whole structs covers every field and every period at once.
  EXPECT_EQ(decode_time_definitions(encode_time_definitions(t)), t);
}

}  // namespace
}  // namespace tav

/*
 * Checks read_time_limits, which parses the TAVRTIME text into TimeDefinitions for eight security
 * classes and their call periods. It also checks the reverse, time_limits_text, which must give
 * back the same text. A text out of form yields no limits and a one-line error, which names its
 * line when a single line is at fault.
 */
#include "admin/time_limits.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

// Only two classes are listed, so classes 2 to 7 copy class 1, and each period line gives one call
// length per listed class.
const std::string kEvenings =
    "# Time limits per security class (TAVRTIME). A caller's class is the last one\n"
    "# whose lowest security is not above the caller's; classes after the last one\n"
    "# listed are copies of it. Times of day are HH:MM or HH:MM:SS.\n"
    "sysop_hours 08:00:00 22:30:00\n"
    "#     class  lowest-security  minutes-a-day  games-a-day  minutes-between-games  (0: no limit)\n"
    "class  0      0                30             2            60\n"
    "class  1      50               90             0            0\n"
    "#       starts    minutes a call for each class (0: the class may not play then)\n"
    "period  00:00:00  20    60\n"
    "period  18:00:00  0     45\n";

// Times of day become seconds, so 22:30 is 81000. The first unused period has start 0, which is
// how the list ends. The limits also pass through encode_time_definitions and
// decode_time_definitions unchanged.
TEST(TimeLimits, TextGivesTheRecordAndTheRecordTheSameText) {
  const TimeLimitsRead read = read_time_limits(kEvenings);
  ASSERT_TRUE(read.limits) << read.error;
  const TimeDefinitions& t = *read.limits;
  EXPECT_EQ(t.sysop_from, 8 * 3600);
  EXPECT_EQ(t.sysop_until, 22 * 3600 + 30 * 60);
  // Classes 2 to 7 are copies of class 1: a caller of security 50 or more is in class 7.
  EXPECT_EQ(t.class_min_security, (std::array<std::int16_t, 8>{0, 50, 50, 50, 50, 50, 50, 50}));
  EXPECT_EQ(t.daily_minutes, (std::array<std::int16_t, 8>{30, 90, 90, 90, 90, 90, 90, 90}));
  EXPECT_EQ(t.daily_runs, (std::array<std::int16_t, 8>{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.wait_minutes, (std::array<std::int16_t, 8>{60, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.periods[0].start, 0);
  EXPECT_EQ(t.periods[0].call_minutes, (std::array<std::int16_t, 8>{20, 60, 60, 60, 60, 60, 60, 60}));
  EXPECT_EQ(t.periods[1].start, 18 * 3600);
  EXPECT_EQ(t.periods[1].call_minutes, (std::array<std::int16_t, 8>{0, 45, 45, 45, 45, 45, 45, 45}));
  EXPECT_EQ(t.periods[2].start, 0) << "the end of the list";
  EXPECT_EQ(time_limits_text(t), kEvenings);
  EXPECT_EQ(decode_time_definitions(encode_time_definitions(t)), t);
}

TEST(TimeLimits, ShortFormsAndCommentsAreTaken) {
  // Without sysop_hours the whole day is allowed, from 0 to 23:59:59 (86399). The trailing
  // comment, the blank line and the HH:MM period start are all accepted, and the single class
  // fills all eight slots.
  const TimeLimitsRead read = read_time_limits("class 0 10 0 0 0   # everybody\n\nperiod 00:00 45\n");
  ASSERT_TRUE(read.limits) << read.error;
  EXPECT_EQ(read.limits->sysop_from, 0);
  EXPECT_EQ(read.limits->sysop_until, 23 * 3600 + 59 * 60 + 59);
  EXPECT_EQ(read.limits->class_min_security[7], 10);
  EXPECT_EQ(read.limits->periods[0].call_minutes[7], 45);
}

// Each text must fail with exactly the given error. Errors about one line name it. Errors about
// the file as a whole carry no line number: a missing class or period, or a class's lowest
// security below the one before.
TEST(TimeLimits, ATextOutOfFormIsRefusedWithItsLine) {
  const std::string classes = "class 0 0 0 0 0\nclass 1 20 0 0 0\n";
  const std::pair<std::string, std::string> cases[] = {
      {"class 1 0 0 0 0\n", "line 1: the classes are listed from 0 in order: class 0 comes next"},
      {"class 0 0 0 0\n",
       "line 1: a class is: class N lowest-security minutes-a-day games-a-day minutes-between-games"},
      {"class 0 -1 0 0 0\n", "line 1: '-1' is not a number from 0 to 32767"},
      {"class 0 0 0 0 40000\n", "line 1: '40000' is not a number from 0 to 32767"},
      {"period 00:00 30\n", "line 1: list the classes before the periods"},
      {classes + "period 00:00 30\n",
       "line 3: a period is: period HH:MM and the minutes of a call for each of the 2 classes"},
      {classes + "period 06:00 30 30\n", "line 3: the first period starts at 00:00, when the day begins"},
      {classes + "period 00:00 30 30\nperiod 18:00 1 1\nperiod 12:00 2 2\n",
       "line 5: the periods are listed in order of their start"},
      {classes + "period 00:00 30 30\nperiod 25:00 1 1\n",
       "line 4: a period starts at a time of day, HH:MM or HH:MM:SS, before 24:00"},
      {classes + "period 00:00 30 30\nclass 2 30 0 0 0\n", "line 4: list the classes before the periods"},
      {"sysop_hours 8:00 22:00\n", "line 1: a time of day is HH:MM or HH:MM:SS, from 00:00 to 24:00"},
      {"sysop_hours 08:00\n", "line 1: sysop_hours takes a start and an end (sysop_hours 08:00 22:00)"},
      {"classes 0 0 0 0 0\n", "line 1: 'classes' is none of sysop_hours, class, period"},
      {"class 0 50 0 0 0\nclass 1 20 0 0 0\nperiod 00:00 5 5\n", "class 1's lowest security 20 is below class 0's"},
      {"# nothing\n", "no class is listed"},
      {classes, "no period is listed"},
  };
  for (const auto& [text, error] : cases) {
    const TimeLimitsRead read = read_time_limits(text);
    EXPECT_FALSE(read.limits) << text;
    EXPECT_EQ(read.error, error) << text;
  }
  std::string nine;
  for (int c = 0; c < 9; ++c) nine += "class " + std::to_string(c) + " " + std::to_string(c) + " 0 0 0\n";
  EXPECT_EQ(read_time_limits(nine).error, "line 9: at most 8 classes (0 to 7)");
}

}  // namespace
}  // namespace tav

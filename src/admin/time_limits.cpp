// The time definitions as text.
#include "admin/time_limits.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "admin/data_check.h"

namespace tav {

namespace {

// Seconds in a day. parse_time accepts exactly this value (24:00:00) as its upper bound, while a
// period's start must stay below it.
constexpr std::int32_t kDay = 86400;

// Formats a count of seconds with no wrap at a day. For example, 45296 prints as 12:34:56 and
// 86400 prints as 24:00:00.
std::string clock_time(std::int32_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// HH:MM or HH:MM:SS, up to 24:00:00.
std::optional<std::int32_t> parse_time(std::string_view text) {
  // parts[2] stays 0 when only HH:MM is given, so "08:30" yields 8*3600 + 30*60 = 30600.
  std::int32_t parts[3] = {0, 0, 0};
  std::size_t count = 0;
  // Each pass takes the text up to the next colon, or up to the end, as one part. The loop stops
  // once three parts are read or the end of the text is reached.
  for (std::size_t at = 0; count < 3;) {
    const std::size_t colon = std::min(text.find(':', at), text.size());
    const std::string_view part = text.substr(at, colon - at);
    // Every part must be exactly two digits. "8:00" and "008:00" fail, and so does an empty part
    // such as the one after "08:".
    if (part.size() != 2 || part[0] < '0' || part[0] > '9' || part[1] < '0' || part[1] > '9') return std::nullopt;
    parts[count++] = (part[0] - '0') * 10 + (part[1] - '0');
    if (colon == text.size()) break;
    at = colon + 1;
  }
  // At least hours and minutes are needed. Hours have no bound of their own; only the total is
  // checked against kDay, so 24:00 passes while 24:00:01 and 25:00 fail.
  if (count < 2 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const std::int32_t seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (seconds > kDay) return std::nullopt;
  return seconds;
}

// from_chars into an int16 reports out of range above 32767, so "40000" fails. A value with
// trailing text such as "12a" fails too, as does a negative value.
std::optional<std::int16_t> parse_count(std::string_view text) {
  std::int16_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Splits on spaces, tabs and carriage returns and drops empty words, so a file with CRLF line ends
// reads the same as one with LF.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0;;) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

// Classes the record holds that are copies of the one before, at its end:
// they are not listed.
std::size_t listed_classes(const TimeDefinitions& t, std::size_t periods) {
  // Two classes are the same when their call minutes match in every counted period and all four
  // per-class values match.
  auto same = [&](std::size_t a, std::size_t b) {
    for (std::size_t p = 0; p < periods; ++p)
      if (t.periods[p].call_minutes[a] != t.periods[p].call_minutes[b]) return false;
    return t.class_min_security[a] == t.class_min_security[b] && t.daily_minutes[a] == t.daily_minutes[b] &&
           t.daily_runs[a] == t.daily_runs[b] && t.wait_minutes[a] == t.wait_minutes[b];
  };
  // Drops trailing classes equal to the one before and keeps at least one. If classes 2 to 7 are
  // all alike, the count goes 8, 7, …, 3 and stops when class 2 differs from class 1, so classes 0
  // to 2 are printed.
  std::size_t listed = kTimeClasses;
  while (listed > 1 && same(listed - 1, listed - 2)) --listed;
  return listed;
}

}  // namespace

std::string time_limits_text(const TimeDefinitions& t) {
  // Period 0 always counts. Later periods are counted until one has a start of 0.
  std::size_t periods = 1;
  while (periods < kTimePeriods && t.periods[periods].start != 0) ++periods;
  const std::size_t classes = listed_classes(t, periods);
  std::string text =
      "# Time limits per security class (TAVRTIME). A caller's class is the last one\n"
      "# whose lowest security is not above the caller's; classes after the last one\n"
      "# listed are copies of it. Times of day are HH:MM or HH:MM:SS.\n"
      "sysop_hours " +
      clock_time(t.sysop_from) + " " + clock_time(t.sysop_until) +
      "\n"
      "#     class  lowest-security  minutes-a-day  games-a-day  minutes-between-games  (0: no limit)\n";
  char line[160];
  for (std::size_t c = 0; c < classes; ++c) {
    std::snprintf(line, sizeof line, "class  %-5zu  %-15d  %-13d  %-11d  %d\n", c, t.class_min_security[c],
                  t.daily_minutes[c], t.daily_runs[c], t.wait_minutes[c]);
    text += line;
  }
  text += "#       starts    minutes a call for each class (0: the class may not play then)\n";
  for (std::size_t p = 0; p < periods; ++p) {
    // Period 0 is printed as 00:00 whatever its start field holds.
    text += "period  " + clock_time(p == 0 ? 0 : t.periods[p].start);
    for (std::size_t c = 0; c < classes; ++c) {
      std::snprintf(line, sizeof line, "  %-4d", t.periods[p].call_minutes[c]);
      text += line;
    }
    while (text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

TimeLimitsRead read_time_limits(std::string_view text) {
  TimeDefinitions t;
  // With no sysop_hours line in the text, the hours are the whole day, from 00:00:00 to 23:59:59.
  // When there are several sysop_hours lines, the last one wins.
  t.sysop_from = 0;
  t.sysop_until = 23 * 3600 + 59 * 60 + 59;
  std::size_t classes = 0;
  std::size_t periods = 0;
  // The 1-based number of the line being read, used in every error that fail builds.
  int number = 0;
  auto fail = [&](const std::string& problem) {
    return TimeLimitsRead{std::nullopt, "line " + std::to_string(number) + ": " + problem};
  };
  // Using <= reads a last line that has no newline. A text that ends in '\n' yields one more empty
  // line, which is skipped.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> w = words_of(line);
    if (w.empty()) continue;
    if (w[0] == "sysop_hours") {
      if (w.size() != 3) return fail("sysop_hours takes a start and an end (sysop_hours 08:00 22:00)");
      const auto from = parse_time(w[1]);
      const auto until = parse_time(w[2]);
      if (!from || !until) return fail("a time of day is HH:MM or HH:MM:SS, from 00:00 to 24:00");
      t.sysop_from = *from;
      t.sysop_until = *until;
    } else if (w[0] == "class") {
      if (periods > 0) return fail("list the classes before the periods");
      if (w.size() != 6)
        return fail("a class is: class N lowest-security minutes-a-day games-a-day minutes-between-games");
      // The index must match the count so far as plain decimal text, so "01" is refused even where
      // "1" would be accepted.
      if (w[1] != std::to_string(classes))
        return fail("the classes are listed from 0 in order: class " + std::to_string(classes) + " comes next");
      // Placed after the index check: "class 8" with eight classes already listed passes that
      // check and is stopped here.
      if (classes == kTimeClasses) return fail("at most 8 classes (0 to 7)");
      std::optional<std::int16_t> v[4];
      for (std::size_t i = 0; i < 4; ++i)
        if (!(v[i] = parse_count(w[2 + i])))
          return fail("'" + std::string(w[2 + i]) + "' is not a number from 0 to 32767");
      t.class_min_security[classes] = *v[0];
      t.daily_minutes[classes] = *v[1];
      t.daily_runs[classes] = *v[2];
      t.wait_minutes[classes] = *v[3];
      ++classes;
    } else if (w[0] == "period") {
      if (classes == 0) return fail("list the classes before the periods");
      // Each period needs one minutes word per class listed so far.
      if (w.size() != 2 + classes)
        return fail("a period is: period HH:MM and the minutes of a call for each of the " + std::to_string(classes) +
                    " classes");
      if (periods == kTimePeriods) return fail("at most 8 periods");
      const auto start = parse_time(w[1]);
      // parse_time allows 24:00, but a period cannot start then.
      if (!start || *start >= kDay) return fail("a period starts at a time of day, HH:MM or HH:MM:SS, before 24:00");
      if (periods == 0 && *start != 0) return fail("the first period starts at 00:00, when the day begins");
      // Starts must strictly increase, so a repeated start is refused as well.
      if (periods > 0 && *start <= t.periods[periods - 1].start)
        return fail("the periods are listed in order of their start");
      t.periods[periods].start = *start;
      for (std::size_t c = 0; c < classes; ++c) {
        const auto minutes = parse_count(w[2 + c]);
        if (!minutes) return fail("'" + std::string(w[2 + c]) + "' is not a number from 0 to 32767");
        t.periods[periods].call_minutes[c] = *minutes;
      }
      ++periods;
    } else {
      return fail("'" + std::string(w[0]) + "' is none of sysop_hours, class, period");
    }
  }
  number = 0;
  if (classes == 0) return {std::nullopt, "no class is listed"};
  if (periods == 0) return {std::nullopt, "no period is listed"};
  // The classes after the last one listed are copies of it.
  for (std::size_t c = classes; c < kTimeClasses; ++c) {
    t.class_min_security[c] = t.class_min_security[classes - 1];
    t.daily_minutes[c] = t.daily_minutes[classes - 1];
    t.daily_runs[c] = t.daily_runs[classes - 1];
    t.wait_minutes[c] = t.wait_minutes[classes - 1];
    for (std::size_t p = 0; p < periods; ++p) t.periods[p].call_minutes[c] = t.periods[p].call_minutes[classes - 1];
  }
  // Once the form is accepted, time_definition_problems checks the record's own rules. Only its
  // first problem is returned, with no line number.
  if (const auto problems = time_definition_problems(t); !problems.empty()) return {std::nullopt, problems.front()};
  return {t, ""};
}

}  // namespace tav

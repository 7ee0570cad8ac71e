#include "session/admission.h"
#include "door/values.h"

#include "character/character_file.h"
#include "admin/login_records.h"

namespace tav {

namespace {

// Two characters at `at` as a number; what is no digit counts as 0.
std::int32_t two_digits(std::string_view text, std::size_t at) {
  std::int32_t v = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    char c = i < text.size() ? text[i] : '0';
    v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return v;
}

[[noreturn]] void refuse(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({31});
  d.print_text("The Tavrenoth privileges for the account '" + printable(g.call.user_name) + "' have been revoked.\r\n");
  d.print_text("Contact the wizard " + printable(g.call.config.wizard_name) + " for further information.\r\n");
  d.set_attributes({0});
  log_error(g, "Locked out user tried to play");
  end_session(g);
}

// A refusal for time: the reason on row 21, a pause, and back to the BBS.
[[noreturn]] void refuse_for_time(Game& g, std::string_view reason) {
  new_screen(g);
  g.door.print_centered(21, reason);
  g.door.more_prompt(22);
  end_session(g);
}

bool named_in_refused_file(Game& g) {
  SharedFile f(g.call.paths[kEnemy]);
  if (shared_open(f, 0, false, false) != 0) return false;
  std::string line;
  bool refused = false;
  while (!refused && shared_read_line(f, line, 80)) refused = refused_by(line, g.call.user_name);
  shared_close(f);
  return refused;
}

// Ends the call earlier when `end` comes before the end it has now.
void end_call_by(Game& g, std::int64_t end) {
  if (g.door.session.logoff_time > end) g.door.session.logoff_time = static_cast<std::int32_t>(end);
}

}  // namespace

bool refused_by(std::string_view line, std::string_view user_name) {
  // Both as shown, printable ASCII only: the caller's name lost its other
  // bytes when the drop file was read, so a line must lose them too.
  return line_accepts(printable(line), printable(user_name));
}

std::int32_t parse_hms(std::string_view text) {
  return two_digits(text, 0) * 3600 + two_digits(text, 3) * 60 + two_digits(text, 6);
}

int check_time_period(Game& g, const std::string& path, TimeLimits& limits) {
  limits = TimeLimits{};
  limits.definitions.sysop_from = parse_hms("00:00:00");
  limits.definitions.sysop_until = parse_hms("23:59:59");
  SharedFile f(path);
  if (shared_open(f, 0, true, false) != 0) return 0;
  TimeDefinitionBytes bytes{};
  std::size_t got = shared_read(f, bytes.data(), bytes.size());
  shared_close(f);
  if (got < bytes.size()) return -1;
  const TimeDefinitions t = decode_time_definitions(bytes);
  limits.definitions = t;

  const DoorSession& s = g.door.session;
  int time_class = static_cast<int>(kTimeClasses) - 1;
  for (std::size_t k = 0; k < kTimeClasses; ++k) {
    if (t.class_min_security[k] > s.security_level) {
      time_class = static_cast<int>(k) - 1;
      break;
    }
  }
  if (time_class < 0) return -2;
  limits.time_class = static_cast<std::int16_t>(time_class);

  // The start of period 0 is never read: the day begins with it.
  std::size_t period = kTimePeriods - 1;
  for (std::size_t j = 0; j + 1 < kTimePeriods; ++j) {
    std::int32_t next_start = t.periods[j + 1].start;
    if (next_start == 0 || next_start > s.start_time) {
      period = j;
      break;
    }
  }
  std::int64_t minutes = t.periods[period].call_minutes[static_cast<std::size_t>(time_class)];
  if (minutes == 0) return -3;
  end_call_by(g, static_cast<std::int64_t>(s.start_time) + minutes * 60);
  return 1;
}

int check_daily_limits(Game& g, const TimeLimits& limits, LoginRecord& working) {
  LocalTime now = g.clock.local_now();
  std::string today = today_text(now);
  const bool new_day = day_number(today) != day_number(working.last_date);
  if (new_day) {
    // The day's counts start from 0, and yesterday's last game makes no
    // wait; the day's limits still hold for its first game.
    working.last_date = today;
    working.time_today = 0;
    working.games_today = 0;
  }
  if (limits.time_class < 0) return 0;
  const auto c = static_cast<std::size_t>(limits.time_class);
  const TimeDefinitions& t = limits.definitions;
  std::int64_t time_of_day = now.hour * 3600 + now.min * 60 + now.sec;
  std::int64_t wait = t.wait_minutes[c];
  if (!new_day && wait != 0 && time_of_day < static_cast<std::int64_t>(working.last_time) + wait * 60) return -1;
  std::int16_t runs = t.daily_runs[c];
  if (runs != 0 && working.games_today >= runs) return -2;
  std::int64_t minutes = t.daily_minutes[c];
  if (minutes == 0) return 0;
  if (working.time_today >= minutes * 60) return -3;
  end_call_by(g, minutes * 60 - working.time_today + g.door.session.start_time);
  return 0;
}

void admit_caller(Game& g) {
  const bool remote = g.door.session.remote();
  // A new caller's record; a local caller keeps this one and it is never written.
  g.call.login = new_login_record(g.call.user_name);
  g.call.login_index = -1;
  if (remote) {
    const std::string name = g.call.login.login_name;
    g.call.login_index = static_cast<std::int16_t>(find_login_record(g, name, g.call.login));
  }
  if (g.call.login.locked_out) refuse(g);

  if (remote) {
    TimeLimits limits;
    switch (check_time_period(g, g.call.paths[kTimeDefinitions], limits)) {
      case -3: refuse_for_time(g, "Error - Insufficient security for this time period.  Try again later.");
      case -2:
        refuse_for_time(g, "Error - Insufficient security!  Check with the wizard " + printable(g.call.config.wizard_name));
      case -1:
        new_screen(g);
        log_error(g, "Error - Reading time definitions");
        break;
      default: break;
    }
    LoginRecord working = g.call.login;
    switch (check_daily_limits(g, limits, working)) {
      case -3: refuse_for_time(g, "Error - You have you all of your daily time.  Try again tomorrow.");
      case -2: refuse_for_time(g, "Error - Daily run limit exceeded!  Try again tomorrow.");
      case -1: refuse_for_time(g, "Error - You must wait longer before you can enter program, try later.");
      default: break;
    }
    // Without time definitions nothing is counted: every game starts from 0.
    const bool counted = limits.time_class >= 0;
    g.call.login.last_date = working.last_date;
    g.call.login.last_time = working.last_time;
    g.call.login.time_today = counted ? working.time_today : 0;
    g.call.login.games_today = counted ? working.games_today : 0;
  }

  if (named_in_refused_file(g)) refuse(g);
}

}  // namespace tav

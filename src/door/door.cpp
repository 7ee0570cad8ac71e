/*
 * Door is the game's terminal layer. Every byte for the caller passes through emit_char, which
 * feeds a screen copy, the local console and, in a remote session, the caller's line. The input
 * routines poll both keyboards and check carrier, connect time, the idle limit and five minutes
 * without a key, and they report each of these as a negative key code. handle_connection_event
 * shows the time warning and throws EndSession for every other code. After start_call_clock, time
 * of day is anchored to the monotonic clock. Keys on the local keyboard act as sysop commands that
 * toggle session flags, change the logoff time or run a chat.
 */
#include "door/door.h"
#include "door/values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tav {

namespace {
// The longest single wait; a wall-clock change is noticed within this time.
constexpr std::int64_t kMaxWaitMs = 60'000;
// wait_key returns key::Inactive once more than this many seconds pass after it was called without
// a key arriving.
constexpr int kInactivitySeconds = 300;

// A negative value means no limit: min_timeout(-1, 500) is 500, and the result is negative only
// when both are.
std::int64_t min_timeout(std::int64_t a, std::int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// {1, 37, 42} gives ESC "[1;37;42m"; an empty list gives an empty string, not ESC "[m".
std::string sgr(std::initializer_list<int> list) {
  std::string s;
  bool first = true;
  for (int n : list) {
    s += first ? "\x1b[" : ";";
    s += std::to_string(n);
    first = false;
  }
  if (!first) s += 'm';
  return s;
}
}  // namespace

// Keeps bytes 32 to 126 only, dropping control bytes and 8-bit bytes.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u <= 126) out += c;
  }
  return out;
}

// Takes the longest leading decimal number: "  -12.5e2xyz" gives -1250, "1e" gives 1 because an
// exponent without digits is left out, and "abc" gives 0.
double parse_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // A sign or point with no digits, such as "-" or ".", gives 0 without calling strtod.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++exp_digits;
    if (exp_digits > 0) i = j;
  }
  // Only decimal characters reach strtod, so no hex, inf or nan can come through.
  std::string number(text.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

// The time scale is read once, when the Door is built.
Door::Door(Terminal& terminal, Clock& clock) : time_scale(test_time_scale()), term_(terminal), clock_(clock) {}

// ---------------------------------------------------------------- characters

// ESC and one byte is a sequence of its own (ESC 7); ESC [ starts a control
// sequence, which ends at its final byte (64 to 126) or is cancelled by CAN,
// SUB or a new ESC; other control bytes inside it do not end it.
Door::Escape Door::escape_after(Escape state, char c) {
  // Example ESC [ 3 1 m: ESC gives Started, '[' gives ControlSequence, '3' and '1' (below 64) keep
  // it, and 'm' (109) ends it.
  const auto u = static_cast<unsigned char>(c);
  if (u == 27) return Escape::Started;
  if (state == Escape::Started) return u == '[' ? Escape::ControlSequence : Escape::None;
  if (state == Escape::ControlSequence && u < 64 && u != 24 && u != 26) return state;
  return Escape::None;
}

void Door::emit_char(char c) {
  // Letters inside an escape sequence are left alone, so a final byte such as 'm' or 'J' is not
  // turned into a different command.
  if (session.uppercase_only && escape_ == Escape::None && c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
  // The state is updated before the byte is stored, so the next byte is judged against it.
  escape_ = escape_after(escape_, c);
  screen_copy_.feed(c);
  local_putc(c);
  if (session.remote()) {
    term_.remote_write(std::string_view(&c, 1));
    // The nulls go only to the caller's line, after each newline.
    if (c == '\n' && session.line_feed_nulls > 0)
      term_.remote_write(std::string(static_cast<std::size_t>(session.line_feed_nulls), '\0'));
  }
}

void Door::send_char(char c) {
  emit_char(c);
  // A backspace becomes BS, space, BS, so the character it backs over is also erased from the
  // screen.
  if (c == '\b') {
    emit_char(' ');
    emit_char('\b');
  }
}

void Door::send_string(std::string_view s) {
  for (char c : s) send_char(c);
}

// Bypasses emit_char, so there is no upper-casing, no escape tracking, no line counting and no
// nulls after newlines.
void Door::send_unchanged(std::string_view bytes) {
  screen_copy_.feed(bytes);
  if (!session.remote() || session.snoop) term_.local_write(bytes);
  if (session.remote()) term_.remote_write(bytes);
}

void Door::erase_chars(int n) {
  for (int i = 0; i < n; ++i) send_char('\b');
}

// ------------------------------------------------------------ screen control

int Door::cursor_to(int column, int row) {
  // Only terminal mode 2 gets escape sequences; any other mode returns 1 and the cursor stays put.
  // Positions are 0-based, so (0,0) sends ESC "[1;1H".
  if (session.terminal_mode != 2) return 1;
  send_string("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
  line_counter = static_cast<std::int16_t>(row);
  return 0;
}

void Door::clear_to_eol() {
  if (session.terminal_mode == 2) send_string("\x1b[K");
}

void Door::clear_screen() {
  if (session.terminal_mode == 2) {
    send_string("\x1b[2J");
    line_counter = 0;
    draw_status_line();
    if (!session.remote() || session.snoop) term_.local_write("\x1b[H");
  } else {
    send_char('\r');
    // Without escape sequences, 25 newlines scroll the old text away.
    for (int i = 0; i < 25; ++i) send_char('\n');
  }
}

void Door::set_attributes(std::initializer_list<int> list) {
  if (!colour_enabled || list.size() == 0) return;
  // This goes through print_text, so the connection is checked before the attribute bytes are
  // sent.
  print_text(sgr(list));
}

void Door::make_attribute_string(int slot, std::initializer_list<int> list) {
  if (!colour_enabled || (slot != 0 && slot != 1) || list.size() == 0) return;
  // Only slots 0 and 1 exist; any other slot is ignored.
  attr_slots_[static_cast<std::size_t>(slot)] = sgr(list);
}

// ---------------------------------------------------------- formatted output

void Door::print_text(std::string_view text) {
  // A pending time-up is not acted on here; the input routines report it. Every other event is
  // handled, and handling ends the session.
  int event = poll_connection();
  if (event != 0 && event != key::TimeUp) handle_connection_event(event);
  send_string(text.substr(0, 255));
}

void Door::print_at(int row, int column, std::string_view text) {
  int event = poll_connection();
  if (event != 0 && event != key::TimeUp) handle_connection_event(event);
  cursor_to(column, row);
  send_string(text.substr(0, 255));
}

void Door::print_centered(int row, std::string_view text) {
  int event = poll_connection();
  if (event != 0 && event != key::TimeUp) handle_connection_event(event);
  text = text.substr(0, 255);
  // A text wider than the screen starts at its left edge.
  int column = std::max(0, 39 - static_cast<int>(text.size()) / 2);
  cursor_to(column, row);
  send_string(text);
}

// ------------------------------------------------------------- local console

void Door::local_putc(char c) {
  // In a remote call without snoop, the console gets nothing.
  if (session.remote() && !session.snoop) return;
  // The bell is not rung on the console during a remote call.
  if (!(session.remote() && c == '\a')) term_.local_write(std::string_view(&c, 1));
  if (c == '\n') {
    ++line_counter;
    // The console keeps rows 0 to 23 as a scrolling region, so the status
    // line on row 24 never scrolls away; only the count is kept here.
    if (line_counter > 23) line_counter = 23;
  }
}

void Door::local_puts(std::string_view s) {
  for (char c : s) local_putc(c);
}

void Door::set_status_line(std::string_view text, int foreground, int background) {
  status_text_.assign(80, ' ');
  // The status text is padded or cut to exactly 80 columns.
  status_text_.replace(0, std::min<std::size_t>(80, text.size()), text.substr(0, 80));
  // PC attribute layout: background in the high nibble, foreground in the low, e.g. foreground 15
  // on background 1 gives 31.
  status_attr_ = background * 16 + foreground;
}

void Door::draw_status_line() {
  if (session.remote() && !session.snoop) return;
  if (!term_.has_status_row()) return;
  term_.local_write(status_row_bytes());
}

std::string Door::status_row_bytes() const {
  // PC text colours to ANSI colours.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // For attribute 0x1F, fg is 7 (white), bg is 1, mapped to ANSI 4 (blue), and bit 3 adds bold.
  int fg = status_attr_ & 7, bg = (status_attr_ >> 4) & 7;
  // ESC 7 saves the cursor and row 25 is drawn; the ESC 8 at the end puts the cursor back where it
  // was.
  std::string out = "\x1b" "7\x1b[25;1H" + sgr({0, 30 + kAnsi[fg], 40 + kAnsi[bg]});
  if (status_attr_ & 8) out += "\x1b[1m";
  std::string row = status_text_;
  if (!sysop_notice_.empty()) {
    // The notice covers the version at the left; the caller's name stands
    // in the middle and the opening time at the right.
    static constexpr std::size_t kNoticeWidth = 23;
    // A short notice is padded to 23 columns so it still blanks the whole version field.
    std::string notice = sysop_notice_.substr(0, row.size());
    if (notice.size() < kNoticeWidth) notice.resize(kNoticeWidth, ' ');
    row.replace(0, notice.size(), notice);
  }
  out += row;
  out += "\x1b[0m\x1b" "8";
  return out;
}

void Door::sysop_notice(std::string_view text) {
  sysop_notice_ = printable(text);
  draw_status_line();
}

void Door::local_clear() { term_.local_write("\x1b[0m\x1b[2J\x1b[H"); }
void Door::hide_cursor() { term_.local_write("\x1b[?25l"); }
void Door::show_cursor() { term_.local_write("\x1b[?25h"); }

// --------------------------------------------------------------------- input

int Door::key_waiting() {
  bool local = term_.local_key_waiting();
  // A local key takes priority; the caller's line is checked only when no local key is waiting.
  bool remote = !local && session.remote() && term_.remote_byte_waiting();
  // Asking for keys is where a sysop console is taken on.
  if (term_.console_attached()) greet_console();
  if (local) return 1;
  return remote ? 2 : 0;
}

void Door::greet_console() {
  if (!session.remote() || session.snoop) {
    // The console starts blank; it gets the caller's screen as it stands,
    // then the status line.
    std::string picture = screen_copy_.repaint();
    if (term_.has_status_row()) picture += status_row_bytes();
    picture += "\x1b[?25h";
    term_.write_new_console(picture);
  } else {
    // Nothing of the call is shown while snoop is off; say so, or the sysop
    // would look at a blank screen without knowing why.
    term_.write_new_console("SysOp snoop disabled...\r\n\x1b[?25l");
  }
}

std::int32_t Door::time_of_day() {
  // Once anchored, the value is anchor plus elapsed monotonic seconds and is not wrapped: 86390
  // plus 20 seconds gives 86410. The callers that compare it against start_time add 86400 only for
  // values below start_time.
  if (!call_clock_) return clock_.time_of_day();
  return saturate<std::int32_t>(anchor_time_ + (clock_.monotonic_ms() - anchor_monotonic_) / 1000);
}

void Door::start_call_clock() {
  anchor_time_ = clock_.time_of_day();
  anchor_monotonic_ = clock_.monotonic_ms();
  call_clock_ = true;
  caller_active_ms_ = anchor_monotonic_;
}

std::int64_t Door::ms_to_idle_end() {
  if (idle_limit_minutes <= 0 || !session.remote()) return -1;
  // Counts from the caller's last byte; local keys do not extend it. It returns -1 when there is
  // no limit or no remote caller, and 0 once the limit has passed.
  const std::int64_t end = caller_active_ms_ + idle_limit_minutes * 60'000;
  return std::max<std::int64_t>(0, end - clock_.monotonic_ms());
}

int Door::read_caller_byte() {
  caller_active_ms_ = clock_.monotonic_ms();
  return term_.read_remote_byte();
}

std::int64_t Door::ms_to_next_second() {
  // Milliseconds until the clock that time_of_day uses next passes a whole second, e.g. 345 ms
  // into a second gives 655.
  if (!call_clock_) return 1000 - clock_.now_ms() % 1000;
  return 1000 - (clock_.monotonic_ms() - anchor_monotonic_) % 1000;
}

std::int64_t Door::ms_to_time_event() {
  if (!session.remote()) return -1;
  std::int32_t t = time_of_day();
  if (t < session.start_time) t += 86400;
  // The check answers "time up" from logoff + 1 and "warning" from logoff − 299.
  std::int64_t target = session.logoff_time + 1;
  // The warning is aimed at only while it is pending and still ahead of t.
  if (session.warning_pending && session.logoff_time - 299 > t) target = session.logoff_time - 299;
  if (target <= t) return 0;
  // The wait ends on the second that reaches target. With logoff 1000 and t 990, target is 1001,
  // so the wait is 10000 ms plus the rest of the current second, or the idle end if that comes
  // sooner.
  return min_timeout((target - t - 1) * 1000 + ms_to_next_second(), ms_to_idle_end());
}

int Door::wait_key() {
  // Inactivity counts from this call, not from the last key, so each call restarts the five
  // minutes.
  std::int32_t reference = time_of_day();
  while (term_.carrier()) {
    std::int32_t t = time_of_day();
    if (t < reference) t += 86400;
    if (t - reference > kInactivitySeconds) return key::Inactive;
    int check = check_time_left();
    if (check == -1) return key::TimeWarning;
    if (check == -2) return key::TimeUp;
    if (ms_to_idle_end() == 0) return key::Idle;
    int waiting = key_waiting();
    if (waiting == 1) return read_local_key();
    if (waiting == 2) {
      // The high bit is stripped, and NUL bytes from the caller are skipped.
      int b = read_caller_byte() & 0x7f;
      if (b != 0) return b;
      continue;
    }
    // Wakes just as t reaches reference + 301. For example, at reference 100 and t 100 with 400 ms
    // left in the second, the wait is 300400 ms.
    std::int64_t inactive_in = (reference + kInactivitySeconds + 1 - t - 1) * 1000 + ms_to_next_second();
    wait_input(std::min(kMaxWaitMs, min_timeout(inactive_in, ms_to_time_event())));
  }
  return key::CarrierLost;
}

int Door::poll_connection() {
  // Same order of checks as wait_key, but without the inactivity count.
  if (!term_.carrier()) return key::CarrierLost;
  int check = check_time_left();
  if (check == -1) return key::TimeWarning;
  if (check == -2) return key::TimeUp;
  if (ms_to_idle_end() == 0) return key::Idle;
  return 0;
}

char Door::get_key(std::string_view allowed, bool accept_any) {
  // Stopwatch 1 times the whole question.
  stopwatch_reset(1);
  stopwatch_start(1);
  // Keys typed ahead are read and dropped before the question starts waiting.
  while (key_waiting() != 0) {
    int k = wait_key();
    if (k < 0) handle_connection_event(k);
  }
  send_char(' ');
  send_char('\b');
  for (;;) {
    int event = poll_connection();
    if (event < 0) handle_connection_event(event);
    // The timer allows 30 or 600 seconds; when it expires, the first allowed key is returned, or
    // NUL if none is allowed.
    int limit = short_timeout ? 30 : 600;
    if (stopwatch_elapsed(1) > limit) {
      stopwatch_reset(1);
      return allowed.empty() ? '\0' : allowed[0];
    }
    if (key_waiting() == 0) {
      // Due at start + limit + 1 seconds, the first moment elapsed exceeds the limit.
      std::int64_t due = (watches_[1].start + limit + 1) * 1000 - clock_.monotonic_ms();
      wait_input(std::min(kMaxWaitMs, min_timeout(std::max<std::int64_t>(0, due), ms_to_time_event())));
      continue;
    }
    const int chats_before = chats_;
    int k = wait_key();
    if (k < 0) {
      handle_connection_event(k);
      continue;
    }
    // A 0 in a remote session comes from a sysop command key, which read_local_key turns into 0.
    if (k == 0 && session.remote()) {
      // The sysop's keys are his own business: the caller's question waits
      // on as if nothing had been pressed, and a chat is not quiet time.
      if (chats_ != chats_before) {
        stopwatch_reset(1);
        stopwatch_start(1);
      }
      continue;
    }
    if (k == '-') k = 'N';
    if (k == '+') k = 'Y';
    if (k >= 'a' && k <= 'z') k -= 32;
    // In a local session, a key with no character, such as a function key, returns NUL.
    if (k == 0) return 0;  // a key without a character always ends the wait
    // With accept_any, any key is returned, not only those in allowed.
    if (allowed.find(static_cast<char>(k)) != std::string_view::npos || accept_any) return static_cast<char>(k);
  }
}

// Echoes each key, or mask in its place, up to max characters. Erasing is drawn in attribute 0
// before the field colours are set again, and the text is returned in upper case.
std::string Door::edit_line(int max, char mask) {
  std::string text;
  for (;;) {
    int k = wait_key();
    // Enter is tested before negative event codes and ends the field.
    if (k == '\r') break;
    if (k < 0) {
      handle_connection_event(k);
      continue;
    }
    if (k == '\b') {
      if (!text.empty()) {
        text.pop_back();
        set_attributes({0});
        send_char('\b');
        set_attributes({1, 37, 42});
      }
    } else if (k == 24) {  // Ctrl-X empties the field
      set_attributes({0});
      erase_chars(static_cast<int>(text.size()));
      text.clear();
      set_attributes({1, 37, 42});
    } else if (k >= 32 && k <= 126 && static_cast<int>(text.size()) < max) {
      send_char(mask != 0 ? mask : static_cast<char>(k));
      text += static_cast<char>(k);
    }
  }
  set_attributes({0});
  return upper(text);
}

std::string Door::read_line(int max) {
  clear_to_eol();
  set_attributes({1, 42, 37});
  return edit_line(max, 0);
}

std::string Door::read_password(std::string_view prompt, int max) {
  set_attributes({30, 42});
  print_text(prompt);
  set_attributes({1, 37});
  return edit_line(max, '.');
}

double Door::read_number(bool& entered) {
  std::string line = read_line(79);
  entered = !line.empty();
  // An empty line gives entered false and 0; text with no number gives entered true and 0.
  return entered ? parse_decimal(line) : 0.0;
}

bool Door::read_coordinates(int row, int column, std::string_view prompt, std::int32_t& x, std::int32_t& y,
                            bool allow_quit) {
  for (;;) {
    cursor_to(column, row);
    clear_to_eol();
    set_attributes({0, 30, 42});
    print_text(prompt);
    print_text("   X = ");
    set_attributes({0});
    bool entered = false;
    double vx = read_number(entered);
    std::int32_t nx = entered ? trunc32(vx) : 0;
    set_attributes({30, 42});
    print_text("   Y = ");
    set_attributes({0});
    double vy = read_number(entered);
    std::int32_t ny = entered ? trunc32(vy) : 0;
    set_attributes({30, 42});
    print_text(allow_quit ? "   Okay (Q to quit) ? " : "   Okay? ");
    set_attributes({0});
    // Since any key is accepted, every key other than Y, or Q when quitting is allowed, asks for
    // both values again.
    char k = get_key("YNQ", true);
    if (k == 'Y') {
      x = nx;
      y = ny;
      return true;
    }
    if (k == 'Q' && allow_quit) return false;
  }
}

void Door::more_prompt(int row) {
  // The row is capped at 22 so the prompt stays above the status row.
  row = std::min(row, 22);
  set_attributes({0, 5, 30, 47});
  print_at(row, 0, "-- More --");
  set_attributes({0});
  get_key(" ", true);
  // Backs over the 10 characters of "-- More --".
  erase_chars(10);
}

// Returns 0 to go on, 1 for NS, 2 for N and -1 for any other reply. The prompt appears once
// line_count exceeds page_length - 2, so with a page length of 24 it comes after the 23rd line.
int Door::page_continue(int& line_count, std::string_view text, std::string& reply) {
  send_string(text);
  ++line_count;
  if (line_count <= session.page_length - 2) return 0;
  static constexpr std::string_view kPrompt = "                             Continue [Y], N, NS...";
  send_string(kPrompt);
  reply = door_read_line();
  bool event = !reply.empty() && reply[0] == '~';
  // Event replies start with '~' and were never echoed, so only the prompt is erased for them.
  erase_chars(static_cast<int>(kPrompt.size() + (event ? 0 : reply.size())));
  line_count = 0;
  std::string answer = upper(reply);
  if (answer.empty() || answer == "Y") return 0;
  if (answer == "NS") return 1;
  if (answer == "N") return 2;
  return -1;
}

std::string Door::door_read_line() {
  std::string text;
  for (;;) {
    int k = wait_key();
    switch (k) {
      case key::CarrierLost: return "~NO_CARRIER";
      case key::Inactive: return "~NOT_ACTIVE";
      case key::TimeWarning: return "~TIME_WARNING";
      case key::TimeUp: return "~TIMEOUT";
      // Idle is handled here rather than returned as a '~' text.
      case key::Idle: handle_connection_event(k); break;
      default: break;
    }
    if (k == '\r') return text;
    if (k == '\b') {
      if (!text.empty()) {
        text.pop_back();
        send_char('\b');
      }
    } else if (k >= 32 && text.size() < 80) {
      text += static_cast<char>(k);
      send_char(static_cast<char>(k));
    }
  }
}

// --------------------------------------------------------------- stopwatches
// Stopwatches count seconds of the monotonic clock, so a change of the
// machine's clock neither stretches nor cuts a time-out or a pause.

void Door::stopwatch_clear_all() { watches_.fill(Stopwatch{}); }

void Door::stopwatch_start(int n) {
  // Watch 1 serves get_key and watch 2 serves pause_seconds.
  auto& w = watches_[static_cast<std::size_t>(n)];
  // Whole seconds: a watch started at 5.9 s reads 1 at 6.0 s.
  w.start = clock_.monotonic_ms() / 1000;
  w.running = true;
}

void Door::stopwatch_reset(int n) {
  auto& w = watches_[static_cast<std::size_t>(n)];
  w.start = w.stop = clock_.monotonic_ms() / 1000;
}

std::uint16_t Door::stopwatch_elapsed(int n) {
  auto& w = watches_[static_cast<std::size_t>(n)];
  // A stopped watch reads stop - start. Reset leaves the running flag as it was, so a running
  // watch restarts from 0.
  std::int64_t d = w.running ? clock_.monotonic_ms() / 1000 - w.start : w.stop - w.start;
  return static_cast<std::uint16_t>(d);
}

void Door::pause_seconds(int n) {
  // Test builds make one scaled sleep, e.g. 5 s at scale 50 sleeps 100 ms.
  if (time_scale > 1) {
    if (n > 0 && term_.carrier()) sleep_ms(std::int64_t{n} * 1000 / time_scale);
    return;
  }
  stopwatch_reset(2);
  stopwatch_start(2);
  // A hang-up cuts the pause short so the call can end (and save) at once.
  while (stopwatch_elapsed(2) < n && term_.carrier()) {
    // Sleeps until the second on which elapsed reaches n, and at least 1 ms.
    std::int64_t due = (watches_[2].start + n) * 1000 - clock_.monotonic_ms();
    sleep_ms(std::max<std::int64_t>(1, due));
  }
}

// ---------------------------------------------------------- connection watch

int Door::check_time_left() {
  // Local sessions never run out of time.
  if (!session.remote()) return 0;
  std::int32_t t = time_of_day();
  if (t < session.start_time) t += 86400;
  if (t > session.logoff_time) return -2;
  // The warning is given once: clearing the flag stops it from repeating.
  if (session.warning_pending && t > session.logoff_time - 300) {
    session.warning_pending = 0;
    return -1;
  }
  return 0;
}

void Door::handle_connection_event(int code) {
  if (code == key::TimeWarning) {
    // ESC [s and ESC [u save and restore the caller's cursor around the warning on rows 21 and 22.
    send_string("\x1b[s");
    set_attributes({1, 5, 33, 41});
    print_at(21, 0, "Time Warning - Less than 5 minutes connect time left");
    pause_seconds(5);
    more_prompt(22);
    clear_to_eol();
    cursor_to(0, 21);
    clear_to_eol();
    send_string("\x1b[u");
    return;
  }
  std::string reason;
  switch (code) {
    case key::TimeUp: reason = "All connect time has been used"; break;
    case key::Inactive: reason = "No activity for 5 minutes"; break;
    case key::Idle: reason = "No activity for " + std::to_string(idle_limit_minutes) + " minutes"; break;
    case key::CarrierLost: reason = "Loss of carrier"; break;
    default: reason = "Unknown error number - " + std::to_string(code); break;
  }
  // Every code except the warning, unknown codes included, is logged if a sink is set and then
  // ends the session by throwing.
  if (log_sink) log_sink("I/O ERROR - " + reason);
  throw EndSession{};
}

// ---------------------------------------------------------------- sysop keys

namespace {
enum class SysopKey { None, Annoy, Available, Snoop, Abort, MoreTime, LessTime, Chat };

// The sysop key of a keystroke of the local keyboard. Function keys carry no
// character; the cursor keys carry their keypad digit here, so they are told
// by their scan code.
SysopKey sysop_key(LocalKey k) {
  // Arrow keys may come with no character or with their keypad digit, so both forms count.
  if (k.scan == scan::Right && (k.ch == 0 || k.ch == '6')) return SysopKey::MoreTime;
  if (k.scan == scan::Left && (k.ch == 0 || k.ch == '4')) return SysopKey::LessTime;
  // Any other key that carries a character is an ordinary key.
  if (k.ch != 0) return SysopKey::None;
  switch (k.scan) {
    case scan::F4: return SysopKey::Annoy;
    case scan::F6: return SysopKey::Available;
    case scan::F9: return SysopKey::Snoop;
    case scan::F10: return SysopKey::Chat;
    case scan::AltF1: return SysopKey::Abort;
    default: return SysopKey::None;
  }
}
}  // namespace

int Door::read_local_key() {
  LocalKey k = term_.read_local_key();
  int ch = k.ch & 0x7f;
  // Sysop commands work only in a remote session.
  if (!session.remote()) return ch;
  switch (sysop_key(k)) {
    case SysopKey::None:
      return ch;
    case SysopKey::Annoy:
      session.sysop_annoy = !session.sysop_annoy;
      sysop_notice(session.sysop_annoy ? "SysOp annoy enabled..." : "SysOp annoy disabled...");
      // Each command returns 0, so the caller of wait_key sees a key with no character.
      return 0;
    case SysopKey::Available:
      session.sysop_available = !session.sysop_available;
      sysop_notice(session.sysop_available ? "SysOp avail enabled..." : "SysOp avail disabled...");
      return 0;
    case SysopKey::Snoop:
      if (session.snoop) {
        local_clear();
        hide_cursor();
        session.snoop = false;
      } else {
        session.snoop = true;
        // The console shows the call again from its present screen on.
        term_.local_write("\x1b[0m\x1b[2J" + screen_copy_.repaint());
        sysop_notice("SysOp snoop enabled...");
        show_cursor();
      }
      return 0;
    case SysopKey::Abort:
      sysop_notice("User aborted...");
      // Logoff set to now makes time-up due one second later.
      session.logoff_time = time_of_day();
      return 0;
    case SysopKey::MoreTime: {
      session.logoff_time = saturate<std::int32_t>(std::int64_t{session.logoff_time} + 60);
      std::int64_t t = time_of_day();
      if (t < session.allowance_start) t += 86400;
      // Shows the minutes left, then the whole allowance in minutes in brackets.
      sysop_notice("User time = " + std::to_string((session.logoff_time - t) / 60) + " [" +
                   std::to_string((std::int64_t{session.logoff_time} - session.allowance_start) / 60) + "].");
      return 0;
    }
    case SysopKey::LessTime:
      session.logoff_time = saturate<std::int32_t>(std::int64_t{session.logoff_time} - 60);
      sysop_notice("User time = " +
                   std::to_string((std::int64_t{session.logoff_time} - session.allowance_start) / 60) + "...");
      return 0;
    case SysopKey::Chat: {
      // A chat cannot be started inside a chat.
      if (chat_active) return 0;
      const ScreenCopy before = screen_copy_;
      send_string("\r\nHi this is your SysOp. Sorry to break in and chat...\r\n");
      chat_active = true;
      sysop_chat();
      chat_active = false;
      // The count lets get_key restart its timer after a chat.
      ++chats_;
      // The chat wrote over the caller's screen: what it covered comes back.
      send_unchanged(before.repaint_over(screen_copy_));
      return 0;
    }
  }
  return ch;
}

void Door::sysop_chat() {
  if (!session.remote()) return;
  const bool ansi = session.terminal_mode == 2;
  // In ANSI mode the sysop's text is bold and the caller's is plain; the colour changes only when
  // the speaker changes.
  const std::string_view sysop_colour = ansi ? "\x1b[1m" : "", caller_colour = ansi ? "\x1b[0m" : "";
  enum class Side { Neither, Sysop, Caller } last = Side::Neither;
  const std::int32_t chat_start = time_of_day();
  std::array<char, 80> line{};
  int n = 0;
  for (;;) {
    int waiting = key_waiting();
    if (waiting == 0) {
      // A caller who hangs up ends the chat as the sysop's Escape would,
      // instead of leaving it to wait on a dead line.
      if (!term_.carrier()) break;
      // A timeout of -1 means the wait has no time limit.
      wait_input(-1);  // nothing but a key ends this wait
      continue;
    }
    int k;
    Side side;
    if (waiting == 1) {
      k = read_local_key();
      // ESC from the sysop's keyboard ends the chat.
      if (k == 27) break;
      side = Side::Sysop;
    } else {
      k = read_caller_byte() & 0x7f;
      side = Side::Caller;
      // Only the caller's text, Enter and Backspace (or Delete) reach the
      // sysop's terminal: any other control byte (ESC, shift-out, CAN...)
      // could steer it.
      if (k == 127) k = '\b';
      if (k != '\r' && k != '\b' && (k < 32 || k > 126)) continue;
    }
    if (k == 0) continue;
    if (side != last) {
      send_string(side == Side::Sysop ? sysop_colour : caller_colour);
      last = side;
    }
    char c = static_cast<char>(k);
    if (k >= 32 && n >= 79) {
      // A line that reached 79 characters with no space to break at is
      // broken before the next one, so nothing is stored past its end.
      send_string("\r\n");
      n = 0;
    }
    send_char(c);
    if (c == '\r') {
      send_char('\n');
      n = 0;
    } else if (c == '\b') {
      if (n > 0) --n;
    } else if (k >= 32) {
      // line holds the current row for word wrap; a backspace only shortens the count.
      line[static_cast<std::size_t>(n++)] = c;
      if (n == 79) {
        // Searches back from column 78 for a space. With a space at 70, it erases 9 characters,
        // starts a new line, reprints the 8 after the space and sets n to 8.
        int s = 78;
        while (s >= 1 && line[static_cast<std::size_t>(s)] != ' ') --s;
        if (s >= 1) {
          // The word being typed moves to the next line whole.
          erase_chars(79 - s);
          send_string("\r\n");
          std::string_view rest(line.data() + s + 1, static_cast<std::size_t>(78 - s));
          send_string(rest);
          std::copy(rest.begin(), rest.end(), line.begin());
          n = 78 - s;
        }
      }
    }
  }
  // This also runs when the caller hangs up during the chat.
  end_chat(chat_start);
}

void Door::end_chat(std::int32_t chat_start) {
  send_string("\r\nReturning to program...\r\n\r\n");
  std::int64_t d = time_of_day();
  // A chat across midnight gets 86400 added.
  if (d < chat_start) d += 86400;
  d -= chat_start;
  // The chat does not count against the caller's time.
  session.allowance_start = saturate<std::int32_t>(session.allowance_start + d);
  session.logoff_time = saturate<std::int32_t>(session.logoff_time + d);
  session.chat_seconds = saturate<std::int32_t>(session.chat_seconds + d);
}

}  // namespace tav

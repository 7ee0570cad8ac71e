// The door layer: the record of the call, terminal output to the caller and
// the local console, keys and line input, and the connection watch. Every wait
// blocks on the terminal with a timeout to the nearest deadline.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "door/clock.h"
#include "door/rng.h"
#include "door/screen_copy.h"
#include "door/terminal.h"

namespace tav {

// Thrown by end_session: the one orderly way out. Caught at the start-up point,
// which saves and shuts down; nothing else may catch it, except a death in
// progress, which settles what its verdict has decided first.
struct EndSession {};

// Thrown where the program ends at once with an exit code (start-up failures,
// a final death). Caught in main.
struct ProgramExit {
  int code;
};

// Key codes and events of wait_key.
namespace key {
inline constexpr int CarrierLost = -1;
inline constexpr int Inactive = -2;
inline constexpr int TimeWarning = -3;
inline constexpr int TimeUp = -4;
inline constexpr int Idle = -5;  // the caller pressed no key for the idle limit
}  // namespace key

// The record of the call.
struct DoorSession {
  std::string user_name;            // the caller's BBS name (at most 31 characters)
  std::int16_t node_number = 0;     // the node passed in
  std::string bbs_directory;        // drop-file directory, ends in "/" or empty
  std::int16_t comm_port = 0;       // 0 local mode; 1..9 remote
  std::int16_t security_level = 0;  // the caller's BBS security level
  std::int16_t terminal_mode = 0;   // 2 = ANSI
  std::int16_t line_feed_nulls = 0; // NULs after each line feed to the caller
  std::int16_t uppercase_only = 0;  // fold output to capitals
  std::int16_t page_length = 22;    // lines per screen for the pager
  std::int32_t start_time = 0;      // time of day the drop file was read
  std::int32_t allowance_start = 0; // time of day the allowance counts from
  std::int32_t logoff_time = 0;     // time of day connect time runs out (may pass 86400)
  std::int32_t chat_seconds = 0;    // time spent in chats with the sysop, not the caller's play
  std::int16_t warning_pending = 1; // the five-minute warning is still to come
  bool snoop = false;               // the sysop's console shows the call
  bool sysop_available = false;
  bool sysop_annoy = false;
  std::int16_t monitor_present = 0;
  std::int16_t names_record = -1;
  std::string names_directory;
  int line_descriptor = -1;         // connection handed over by the BBS (DOOR32); −1 none
  std::string line_handle;          // that connection's handle as DOOR32.SYS writes it ("" none)

  bool remote() const { return comm_port != 0; }
};

// Keeps only printable ASCII (32 to 126) of text that came from a file or a
// caller, so it is shown as data and never steers a terminal: control bytes,
// DEL and every byte from 128 up go (the 8-bit control introducer 9B, and its
// UTF-8 form C2 9B, starts a control sequence on many terminals). The one
// filter of outside text: names are compared after it too.
std::string printable(std::string_view text);

class Door {
 public:
  Door(Terminal& terminal, Clock& clock);

  DoorSession session;
  bool colour_enabled = false;
  bool short_timeout = false;  // get_key gives up after 30 s instead of 600 s
  int time_scale = 1;          // pauses last a second divided by this (test_time_scale)
  std::int16_t line_counter = 24;
  // Minutes without a key from the caller that end a remote call (0: no
  // limit). A question's default taken at its time-out is no key, nor are
  // the sysop's keys.
  std::int64_t idle_limit_minutes = 0;

  Terminal& terminal() { return term_; }
  Clock& clock() { return clock_; }
  // The time of day as the connection watch counts it. Once the call's clock
  // is started it is the wall clock's time at the start carried on by the
  // monotonic clock, so setting the machine's clock during a call neither
  // cuts it short nor stretches it; it may then pass 86400 after midnight.
  std::int32_t time_of_day();
  void start_call_clock();

  // Called with "I/O ERROR - <reason>" before a connection event ends the call.
  std::function<void(std::string_view)> log_sink;

  // --- Output: characters ---
  void emit_char(char c);
  void send_char(char c);
  void send_string(std::string_view s);
  void erase_chars(int n);

  // --- Output: screen control ---
  int cursor_to(int column, int row);
  void clear_to_eol();
  void clear_screen();
  // SGR numbers (the list's closing 99 is implied). Nothing is sent with colour off.
  void set_attributes(std::initializer_list<int> sgr);
  void make_attribute_string(int slot, std::initializer_list<int> sgr);
  const std::string& attribute_string(int slot) const { return attr_slots_[slot & 1]; }

  // --- Output: formatted (the text is already formatted; at most 255 bytes go out) ---
  void print_text(std::string_view text);
  void print_at(int row, int column, std::string_view text);
  void print_centered(int row, std::string_view text);

  // --- Local console only ---
  void local_putc(char c);
  void local_puts(std::string_view s);
  void set_status_line(std::string_view text, int foreground, int background);
  void draw_status_line();
  void local_clear();
  void hide_cursor();
  void show_cursor();
  const std::string& status_text() const { return status_text_; }
  int status_attribute() const { return status_attr_; }
  // A message for the sysop alone ("User time = 31 [61]."): it stands at the
  // left of his status line until the next one, where no prompt of the
  // caller's can wipe it.
  void sysop_notice(std::string_view text);
  // What the caller's screen shows now.
  const ScreenCopy& screen_copy() const { return screen_copy_; }

  // --- Input ---
  int key_waiting();
  int wait_key();
  int poll_connection();
  char get_key(std::string_view allowed, bool accept_any);
  std::string read_line(int max);
  std::string read_password(std::string_view prompt, int max);
  double read_number(bool& entered);
  bool read_coordinates(int row, int column, std::string_view prompt, std::int32_t& x, std::int32_t& y,
                        bool allow_quit);
  void more_prompt(int row);
  int page_continue(int& line_count, std::string_view text, std::string& reply);
  std::string door_read_line();

  // --- Stopwatches (seconds since 1970) ---
  void stopwatch_clear_all();
  void stopwatch_start(int n);
  void stopwatch_reset(int n);
  std::uint16_t stopwatch_elapsed(int n);
  void pause_seconds(int n);

  // --- Connection watch ---
  int check_time_left();
  // −3 shows the time warning and returns; every other code logs and throws EndSession.
  void handle_connection_event(int code);
  // Takes one waiting local keystroke. In remote mode the sysop keys (F4 annoy,
  // F6 available, F9 snoop, Alt-F1 time up, Right/Left a minute more/less, F10
  // chat) are carried out and give 0; any other key gives its character with
  // bit 7 cleared (0 for a key without one).
  int read_local_key();
  // The sysop's chat with the caller (remote mode): both sides' keys are
  // echoed to both screens until the sysop presses Escape or the caller hangs
  // up; the chat's length is added to the caller's time.
  void sysop_chat();
  bool chat_active = false;  // a chat is in progress (a second F10 does nothing)

  // How many times the door has waited (for input, or a pause): what was
  // read of the shared files since the count last moved is as fresh as the
  // caller can tell.
  std::uint64_t waits() const { return waits_; }

 private:
  void wait_input(std::int64_t timeout_ms) {
    ++waits_;
    term_.wait_input(timeout_ms);
  }
  void sleep_ms(std::int64_t ms) {
    ++waits_;
    term_.sleep_ms(ms);
  }
  std::uint64_t waits_ = 0;
  // Milliseconds until the time check's answer can next change (−1: never).
  std::int64_t ms_to_time_event();
  std::int64_t ms_to_next_second();
  // Milliseconds until the idle limit ends the call (−1: no limit).
  std::int64_t ms_to_idle_end();
  // A byte of the caller's, which counts as activity.
  int read_caller_byte();
  std::int64_t caller_active_ms_ = 0;  // monotonic ms of the caller's last key
  // The editing loop of the line inputs; echoes `mask` for each character
  // when it is not 0. Returns the text in capitals.
  std::string edit_line(int max, char mask);
  // Paints a sysop console that has just attached: the caller's screen as it
  // stands and the status line (or, with snoop off, that nothing is shown).
  void greet_console();
  // The status line with the sysop's notice over its left end, as the
  // console's row 24 shows it.
  std::string status_row_bytes() const;
  // Bytes that go to the caller (and the watching console) as they are,
  // without the output translations of send_char.
  void send_unchanged(std::string_view bytes);
  // Ends the chat: the farewell, and the chat's length given back to the caller.
  void end_chat(std::int32_t chat_start);

  Terminal& term_;
  Clock& clock_;
  bool call_clock_ = false;
  std::int32_t anchor_time_ = 0;      // time of day when the call's clock started
  std::int64_t anchor_monotonic_ = 0; // monotonic ms then
  std::array<std::string, 2> attr_slots_;
  std::string status_text_ = std::string(80, ' ');
  int status_attr_ = 7;
  std::string sysop_notice_;
  ScreenCopy screen_copy_;
  int chats_ = 0;  // chats held so far; a key wait that saw one starts its quiet time again
  // Where the output stands in an escape sequence: capitals-only callers get
  // their text in capitals, never a sequence's letters (ESC[0m is not ESC[0M).
  enum class Escape : std::uint8_t { None, Started, ControlSequence };
  Escape escape_ = Escape::None;
  static Escape escape_after(Escape state, char c);
  struct Stopwatch {
    std::int64_t start = 0, stop = 0;
    bool running = false;
  };
  std::array<Stopwatch, 10> watches_{};
};

// Parses a decimal number the way the game accepts typed numbers: optional
// blanks, sign, digits, decimals and exponent; no hex, inf or nan. Text that
// does not begin with a number gives 0.
double parse_decimal(std::string_view text);

}  // namespace tav

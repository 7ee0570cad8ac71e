// The two ends of a call that the door layer talks to: the caller's line and
// the local console (where the sysop watches and may type). The real one is
// PosixTerminal; tests use ScriptedTerminal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "door/clock.h"

namespace tav {

// One keystroke of the local keyboard: character code and scan code, as the
// sysop keys need them (a function key has character 0 and its scan code).
struct LocalKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// Scan codes of the keys the game tells apart.
namespace scan {
inline constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                              F8 = 0x42, F9 = 0x43, F10 = 0x44, AltF1 = 0x68, Up = 0x48, Down = 0x50,
                              Left = 0x4B, Right = 0x4D, Home = 0x47, End = 0x4F, PgUp = 0x49, PgDn = 0x51;
}

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Output. Bytes are queued in order and reach their end at the latest at the
  // next wait or flush; a write to a line that has hung up is dropped.
  virtual void remote_write(std::string_view bytes) = 0;
  virtual void local_write(std::string_view bytes) = 0;
  virtual void flush() = 0;

  // Input, never blocking.
  virtual bool local_key_waiting() = 0;
  virtual LocalKey read_local_key() = 0;  // only when one is waiting
  virtual bool remote_byte_waiting() = 0;
  virtual int read_remote_byte() = 0;     // only when one is waiting; 0..255
  // False once the line has hung up (or the program was told to end).
  virtual bool carrier() = 0;

  // Blocks until input is waiting on either side, the line hangs up, or
  // timeout_ms passes (−1: no limit). Flushes output first.
  virtual void wait_input(std::int64_t timeout_ms) = 0;
  // Blocks for ms without reading input. Flushes output first.
  virtual void sleep_ms(std::int64_t ms) = 0;

  // The local console's status row (row 24) exists.
  virtual bool has_status_row() { return true; }

  // Makes an inherited connection (a descriptor number from the drop file)
  // the caller's line when it is a socket. True when it was taken.
  virtual bool attach_line(int) { return false; }

  // Makes a sysop console that attaches at path (a socket) the local console
  // of a call that has none. True when the terminal listens there.
  virtual bool open_console(const std::string&) { return false; }
  // Why the last open_console failed, for the log ("" when it says nothing).
  virtual std::string console_problem() { return {}; }
  // Answers on a status channel of its own at path (status_channel.h): each
  // tool that connects gets `answer` of the milliseconds since the caller's
  // last key. True when the terminal listens there.
  virtual bool open_status_channel(const std::string&, std::function<std::string(std::int64_t idle_ms)>) {
    return false;
  }
  // True once after each time a sysop console attached: it then shows a
  // blank screen, and the door paints what the console should show now.
  virtual bool console_attached() { return false; }
  // Bytes for the sysop console that has just attached, and no other screen.
  virtual void write_new_console(std::string_view bytes) { local_write(bytes); }

  // A door run whose call is local (the sysop logged on at the BBS's own
  // console): the caller's line becomes the local console, so the call talks
  // to standard input and output, and a sysop console that attaches mirrors
  // it. Nothing changes where there is no line.
  virtual void use_line_as_console() {}
};

// A terminal driven by a script, for tests. Time passes only on the fake
// clock: a wait with nothing scheduled moves the clock to its timeout.
class ScriptedTerminal : public Terminal {
 public:
  enum class Side { Local, Remote };
  explicit ScriptedTerminal(FakeClock& clock, Side keys_from = Side::Local) : clock_(clock), side_(keys_from) {}

  // Script: keys arrive on the chosen side, in order, each after the pause
  // scheduled before it. A key is typed only once the program waits for
  // input, as a person answers a prompt; type-ahead is there at once.
  ScriptedTerminal& keys(std::string_view bytes);
  ScriptedTerminal& typeahead(std::string_view bytes);
  ScriptedTerminal& local_key(LocalKey k);
  ScriptedTerminal& pause_s(std::int64_t seconds);
  ScriptedTerminal& hangup();  // the line drops when the program next waits
  // Runs `action` once the keys before it are read, when the program next
  // waits for a key: what another node does while the caller thinks.
  ScriptedTerminal& then(std::function<void()> action);
  // A sysop console attaches when the program next waits, as a key would come.
  ScriptedTerminal& attach_console();

  std::string remote_out;  // everything sent to the caller
  std::string local_out;   // everything shown on the local console
  std::int64_t waits = 0;  // number of blocking waits (each one a wake-up)
  std::string new_console_out;  // what the console that attached was sent first
  bool line_is_console = false;  // use_line_as_console was asked for

  void remote_write(std::string_view bytes) override;
  void local_write(std::string_view bytes) override;
  void flush() override {}
  bool local_key_waiting() override;
  LocalKey read_local_key() override;
  bool remote_byte_waiting() override;
  int read_remote_byte() override;
  bool carrier() override;
  void wait_input(std::int64_t timeout_ms) override;
  void sleep_ms(std::int64_t ms) override;
  bool has_status_row() override { return true; }
  bool console_attached() override;
  void write_new_console(std::string_view bytes) override { new_console_out.append(bytes); }
  void use_line_as_console() override { line_is_console = true; }

  // Keys not yet consumed.
  std::size_t keys_left() const;

 private:
  struct Item {
    enum Kind { Byte, Local, Pause, Hangup, Action, Attach } kind;
    LocalKey key{};
    std::function<void()> action{};
    std::int64_t ms = 0;
    bool typed_ahead = false;
  };
  bool key_due();  // a key is at the head and has been typed
  void settle();  // consumes due pauses and hang-ups at the head
  FakeClock& clock_;
  Side side_;
  std::deque<Item> script_;
  bool carrier_ = true;
  bool waited_ = false;  // the program has waited since the last key
};

}  // namespace tav

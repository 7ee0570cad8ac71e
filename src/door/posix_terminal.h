// The terminal of a real call: the local console (the terminal the program
// runs in, put into raw mode and restored on every way out) and the caller's
// line (standard input and output, or a socket handed over). Hang-ups and
// the signals SIGHUP and SIGTERM end the carrier; every wait blocks in poll().
// In a door run a sysop client may attach to the node's console socket (see
// sysop_console.h): in a remote call it is the local console; in a local call
// (the sysop at the BBS's own console) it mirrors the console and its keys
// count as the console's.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "door/clock.h"
#include "door/key_decoder.h"
#include "door/line_decoder.h"
#include "door/sysop_console.h"
#include "door/terminal.h"

namespace tav {

class PosixTerminal : public Terminal {
 public:
  struct Fds {
    int console_in = -1;   // local keyboard (−1: none)
    int console_out = -1;  // local screen (−1: local output goes nowhere)
    int line_in = -1;      // caller's line (−1: local mode)
    int line_out = -1;

    // A local game: the terminal the program runs in is the console.
    static Fds local_console() { return Fds{0, 1, -1, -1}; }
    // A remote call on standard input and output, with no sysop console.
    static Fds stdio_line() { return Fds{-1, -1, 0, 1}; }
  };
  PosixTerminal(Fds fds, Clock& clock);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void remote_write(std::string_view bytes) override;
  void local_write(std::string_view bytes) override;
  void flush() override;
  bool local_key_waiting() override;
  LocalKey read_local_key() override;
  bool remote_byte_waiting() override;
  int read_remote_byte() override;
  bool carrier() override;
  void wait_input(std::int64_t timeout_ms) override;
  void sleep_ms(std::int64_t ms) override;
  // The console's own row 25, or that of a sysop client standing in for a
  // console the call does not have.
  bool has_status_row() override { return status_row_ || (client_fd_ >= 0 && fds_.console_out < 0); }
  bool attach_line(int fd) override;
  // Listens for a sysop client at path. While one is attached it gets the
  // local output and its keys are local keys; its leaving is no hang-up.
  bool open_console(const std::string& path) override;
  std::string console_problem() override { return listener_.problem(); }
  bool console_attached() override;
  bool open_status_channel(const std::string& path,
                           std::function<std::string(std::int64_t idle_ms)> answer) override;
  void write_new_console(std::string_view bytes) override;
  void use_line_as_console() override;

  // Puts the console back as it was (also done by the destructor).
  void restore_console();

 private:
  void poll_once(std::int64_t timeout_ms, bool want_input);
  // Raw mode and the status row of a console of the program's own.
  void setup_console();
  void read_console();
  void read_client();
  // Feeds bytes of a keyboard through its decoder into the keys.
  void decode_keys(const std::uint8_t* bytes, std::size_t n, KeyDecoder& decoder, std::int64_t& esc_since);
  void read_line_bytes();
  void setup_line();
  void drain_signals();
  void write_all(int fd, std::string& buffer, bool is_line);
  // Answers the tools waiting on the status channel and lets them go.
  void answer_status();
  // Takes a waiting sysop client, or turns it away when one is attached.
  void accept_client();
  // Sends the client what it can take without blocking; lets a stalled one go.
  void flush_client();
  // Forgets the client: no console until the next one attaches.
  void drop_client();

  Fds fds_;
  Clock& clock_;
  int signal_fd_ = -1;
  bool carrier_ = true;
  bool raw_ = false;
  bool restored_ = false;
  bool status_row_ = false;
  termios saved_{};
  KeyDecoder decoder_;
  std::int64_t esc_since_ = 0;  // monotonic ms when the pending sequence began
  std::deque<LocalKey> keys_;
  std::deque<std::uint8_t> line_bytes_;
  LineDecoder line_decoder_;
  std::int64_t line_esc_since_ = 0;  // monotonic ms when a pending sequence began on the line
  // When the last look at the input ended (monotonic ms): a look for waiting
  // input this soon after it is answered from what it found, since a byte
  // that came meanwhile makes the next wait return at once anyway.
  std::int64_t looked_at_ = -1000;
  bool looked_just_now();
  termios line_saved_{};
  bool line_raw_ = false;
  std::string console_buf_, line_buf_;
  ConsoleListener listener_;
  ConsoleListener status_listener_;
  std::function<std::string(std::int64_t)> status_answer_;
  // When the caller's last key came (monotonic ms): the time of the look that
  // found it, so keeping it reads no clock.
  std::int64_t last_input_ms_ = 0;
  int client_fd_ = -1;          // the attached sysop client (−1: none)
  bool client_is_new_ = false;  // attached since console_attached() last said so
  std::string client_buf_;      // output the client has not taken yet
  KeyDecoder client_decoder_;
  std::int64_t client_esc_since_ = 0;
};

}  // namespace tav

// Turns the bytes from the caller's line into the game's key bytes: cursor and
// editing keys become the keypad digits (as a numeric keypad gives them), a lone
// ESC stays ESC, the line feed or NUL a terminal sends after a carriage return
// is dropped, and on a raw telnet connection the telnet commands are consumed
// and answered, never taken as keys.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "door/key_decoder.h"

namespace tav {

class LineDecoder {
 public:
  explicit LineDecoder(bool telnet = false) : telnet_(telnet) {}

  // Feeds one byte; key bytes go to `keys`, telnet answers to `reply`.
  void feed(std::uint8_t b, std::deque<std::uint8_t>& keys, std::string& reply);
  // The rest of an escape sequence did not come in time.
  void expire(std::deque<std::uint8_t>& keys);
  bool pending() const { return keys_.pending(); }
  void set_telnet(bool on) { telnet_ = on; }

 private:
  void key(std::uint8_t b, std::deque<std::uint8_t>& out);
  void take(std::deque<LocalKey>& decoded, std::deque<std::uint8_t>& out);

  enum class Telnet { Data, Command, Option, Sub, SubCommand };
  bool telnet_;
  Telnet state_ = Telnet::Data;
  std::uint8_t command_ = 0;
  bool after_cr_ = false;
  KeyDecoder keys_;
};

}  // namespace tav

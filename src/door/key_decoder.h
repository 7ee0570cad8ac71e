// Turns the bytes a terminal sends for its keys into keystrokes: escape
// sequences of the cursor, editing and function keys become the keypad digits
// and scan codes the game knows; a lone ESC (nothing more within
// kEscTimeoutMs) is ESC. Elapsed time is passed in, so decoding is exact.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "door/terminal.h"

namespace tav {

class KeyDecoder {
 public:
  static constexpr int kEscTimeoutMs = 50;

  // Feeds one byte; keys that are complete are appended to out.
  void feed(std::uint8_t b, std::deque<LocalKey>& out);
  // The rest of a sequence did not come in time: what is pending stands as typed.
  void expire(std::deque<LocalKey>& out);
  bool pending() const { return !seq_.empty(); }

 private:
  void finish(std::deque<LocalKey>& out);
  std::string seq_;  // bytes of an escape sequence so far, ESC first
};

}  // namespace tav

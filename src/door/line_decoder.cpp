#include "door/line_decoder.h"

namespace tav {

namespace {
constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr std::uint8_t kEcho = 1, kSuppressGoAhead = 3;
}  // namespace

void LineDecoder::take(std::deque<LocalKey>& decoded, std::deque<std::uint8_t>& out) {
  for (const LocalKey& k : decoded) {
    // Keys without a character (function keys of the caller's terminal)
    // mean nothing to the game.
    if (k.ch != 0) out.push_back(k.ch);
  }
  decoded.clear();
}

void LineDecoder::key(std::uint8_t b, std::deque<std::uint8_t>& out) {
  if (after_cr_ && (b == '\n' || b == 0)) {
    after_cr_ = false;
    return;
  }
  after_cr_ = b == '\r';
  std::deque<LocalKey> decoded;
  keys_.feed(b, decoded);
  take(decoded, out);
}

void LineDecoder::expire(std::deque<std::uint8_t>& out) {
  std::deque<LocalKey> decoded;
  keys_.expire(decoded);
  take(decoded, out);
}

void LineDecoder::feed(std::uint8_t b, std::deque<std::uint8_t>& out, std::string& reply) {
  if (!telnet_) {
    key(b, out);
    return;
  }
  switch (state_) {
    case Telnet::Data:
      if (b == kIac)
        state_ = Telnet::Command;
      else
        key(b, out);
      return;
    case Telnet::Command:
      if (b == kIac) {
        key(b, out);  // an escaped 255 is data
        state_ = Telnet::Data;
      } else if (b >= kWill && b <= kDont) {
        command_ = b;
        state_ = Telnet::Option;
      } else {
        state_ = b == kSb ? Telnet::Sub : Telnet::Data;
      }
      return;
    case Telnet::Option: {
      // The game echoes and sends characters at once, so it will do ECHO and
      // SUPPRESS-GO-AHEAD and refuses everything else; refusals are not
      // answered again.
      bool ours = b == kEcho || b == kSuppressGoAhead;
      std::uint8_t answer = 0;
      if (command_ == kDo) answer = ours ? kWill : kWont;
      if (command_ == kWill) answer = b == kSuppressGoAhead ? kDo : kDont;
      if (answer != 0) {
        reply += static_cast<char>(kIac);
        reply += static_cast<char>(answer);
        reply += static_cast<char>(b);
      }
      state_ = Telnet::Data;
      return;
    }
    case Telnet::Sub:
      if (b == kIac) state_ = Telnet::SubCommand;
      return;
    case Telnet::SubCommand:
      state_ = b == kSe ? Telnet::Data : Telnet::Sub;
      return;
  }
}

}  // namespace tav

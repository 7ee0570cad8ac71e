// The caller's line, raw or telnet (the first byte's low bit), with the escape
// timeout striking where the first byte's other bits say.
#include <deque>
#include <string>

#include "door/line_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool telnet = data[0] & 1;
  const std::uint8_t timeouts = data[0] & 0xFE;
  tav::LineDecoder decoder(telnet);
  std::deque<std::uint8_t> keys;
  std::string reply;
  for (std::size_t i = 1; i < size; ++i) {
    decoder.feed(data[i], keys, reply);
    if (timeouts & (1u << (i % 8))) decoder.expire(keys);
    FUZZ_CHECK(keys.size() <= i);
  }
  decoder.expire(keys);
  FUZZ_CHECK(!decoder.pending());
  FUZZ_CHECK(keys.size() <= size - 1);
  if (!telnet) FUZZ_CHECK(reply.empty());
  // Answers are whole three-byte commands: IAC, WILL/WONT/DO/DONT, the option.
  FUZZ_CHECK(reply.size() % 3 == 0);
  for (std::size_t i = 0; i < reply.size(); i += 3) {
    FUZZ_CHECK(static_cast<std::uint8_t>(reply[i]) == 255);
    const auto verb = static_cast<std::uint8_t>(reply[i + 1]);
    FUZZ_CHECK(verb >= 251 && verb <= 254);
  }
  // Keys without a character (a caller's function keys) never reach the game.
  for (std::uint8_t k : keys) FUZZ_CHECK(k != 0);
  return 0;
}

/*
 * Checks how raw caller bytes become game keys. Cursor escape sequences become keypad digits,
 * return followed by line feed or null collapses to return, and delete becomes backspace. With
 * telnet on, option commands are consumed and the answers go to a separate reply string. The
 * helper feeds one decoder a byte at a time and then calls expire, so an escape left at the end
 * still becomes a key. The last test drives feed and pending by hand.
 */
#include "door/line_decoder.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

struct Decoded {
  std::string keys;
  std::string reply;
};

// With expire_at_end false, a trailing escape stays pending and never reaches keys; the "lone
// escape" case yields "\x1b" only because expire runs.
Decoded decode(std::string_view bytes, bool telnet, bool expire_at_end = true) {
  LineDecoder d(telnet);
  std::deque<std::uint8_t> keys;
  Decoded out;
  // The cast to uint8_t keeps bytes such as 255 from turning negative on platforms where char is
  // signed.
  for (char c : bytes) d.feed(static_cast<std::uint8_t>(c), keys, out.reply);
  if (expire_at_end) d.expire(keys);
  out.keys.assign(keys.begin(), keys.end());
  return out;
}

TEST(LineDecoder, CursorKeysBecomeKeypadDigitsAndTheRestPassesThrough) {
  struct Case {
    const char* what;
    std::string in, keys;
  } cases[] = {
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "8264"},
      {"application arrows", "\x1bOA\x1bOD", "84"},
      {"home end page keys", "\x1b[H\x1b[4~\x1b[5~\x1b[6~", "7193"},
      {"a function key means nothing", "a\x1b[21~b", "ab"},
      {"lone escape", "\x1b", "\x1b"},
      {"escape then a letter", "\x1bq", "\x1bq"},
      {"line feed after return dropped", std::string("ab\r\ncd\r\0e", 9), "ab\rcd\re"},
      {"a line feed alone stays", "\n", "\n"},
      {"delete is backspace", "\x7f", "\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.in, false).keys, c.keys) << c.what;
  }
}

TEST(LineDecoder, TelnetCommandsAreConsumedAndAnswered) {
  const std::string iac = "\xff";
  struct Case {
    const char* what;
    std::string in, keys, reply;
  } cases[] = {
      {"DO ECHO is accepted", iac + "\xfd\x01" + "x", "x", iac + "\xfb\x01"},
      {"DO SGA is accepted", iac + "\xfd\x03", "", iac + "\xfb\x03"},
      {"DO something else is refused", iac + "\xfd\x18", "", iac + "\xfc\x18"},
      {"WILL SGA is welcomed", iac + "\xfb\x03", "", iac + "\xfd\x03"},
      {"WILL NAWS is refused", iac + "\xfb\x1f", "", iac + "\xfe\x1f"},
      {"refusals are not answered", iac + "\xfe\x01" + iac + "\xfc\x01", "", ""},
      {"subnegotiation skipped", "a" + iac + "\xfa\x1f\x00\x50\x00\x18" + iac + "\xf0" + "b", "ab", ""},
      {"escaped 255 is data", iac + iac, "\x7f", ""},
      {"other commands skipped", iac + "\xf1" + "z", "z", ""},
      {"telnet return null", std::string("y\r\0", 3), "y\r", ""},
  };
  for (const auto& c : cases) {
    Decoded d = decode(c.in, true);
    // A 255 reaches the game as 7 bits later; the decoder hands on the byte.
    std::string keys = d.keys;
    // Masking turns the escaped 255 of the "escaped 255 is data" case into 0x7f before it is
    // compared.
    for (char& k : keys) k = static_cast<char>(k & 0x7f);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(d.reply, c.reply) << c.what;
  }
}

TEST(LineDecoder, WithoutTelnetA255IsAnOrdinaryByte) {
  // With telnet off, the command bytes produce no reply.
  EXPECT_EQ(decode("\xff\xfd\x01", false).reply, "");
}

TEST(LineDecoder, AnEscapeWaitsForTheRestOfItsSequence) {
  LineDecoder d;
  std::deque<std::uint8_t> keys;
  std::string reply;
  // After byte 27 the decoder holds back until '[' and 'C' complete the sequence, which yields
  // '6', the same as "\x1b[C" in the arrows case.
  d.feed(27, keys, reply);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(keys.empty());
  d.feed('[', keys, reply);
  d.feed('C', keys, reply);
  EXPECT_FALSE(d.pending());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front(), '6');
}

}  // namespace
}  // namespace tav

// Bytes a terminal sends for its keys, decoded into keystrokes.
#include "door/key_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tav {
namespace {

struct Key {
  int ch, scan;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) { return os << "{" << k.ch << "," << k.scan << "}"; }

// Feeds all bytes; then, when `pause` is set, lets the ESC time-out pass.
std::vector<Key> decode(std::string_view bytes, bool pause = false) {
  KeyDecoder d;
  std::deque<LocalKey> out;
  for (char c : bytes) d.feed(static_cast<std::uint8_t>(c), out);
  if (pause) d.expire(out);
  std::vector<Key> keys;
  for (LocalKey k : out) keys.push_back({k.ch, k.scan});
  return keys;
}

constexpr int kEsc = 1;  // the PC scan code of Esc

TEST(KeyDecoder, DecodesTheKeysOfCommonTerminals) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      // Cursor keys give the keypad digits, in both normal and application mode.
      {"\x1b[A", {{'8', scan::Up}}},
      {"\x1b[B", {{'2', scan::Down}}},
      {"\x1b[C", {{'6', scan::Right}}},
      {"\x1b[D", {{'4', scan::Left}}},
      {"\x1bOA", {{'8', scan::Up}}},
      {"\x1bOB", {{'2', scan::Down}}},
      {"\x1bOC", {{'6', scan::Right}}},
      {"\x1bOD", {{'4', scan::Left}}},
      // Home, End, PgUp, PgDn.
      {"\x1b[H", {{'7', scan::Home}}},
      {"\x1b[1~", {{'7', scan::Home}}},
      {"\x1b[F", {{'1', scan::End}}},
      {"\x1b[4~", {{'1', scan::End}}},
      {"\x1b[5~", {{'9', scan::PgUp}}},
      {"\x1b[6~", {{'3', scan::PgDn}}},
      // Function keys carry no character.
      {"\x1bOP", {{0, scan::F1}}},
      {"\x1bOQ", {{0, scan::F2}}},
      {"\x1bOR", {{0, scan::F3}}},
      {"\x1bOS", {{0, scan::F4}}},
      {"\x1b[15~", {{0, scan::F5}}},
      {"\x1b[17~", {{0, scan::F6}}},
      {"\x1b[18~", {{0, scan::F7}}},
      {"\x1b[19~", {{0, scan::F8}}},
      {"\x1b[20~", {{0, scan::F9}}},
      {"\x1b[21~", {{0, scan::F10}}},
      {"\x1b[11~", {{0, scan::F1}}},  // VT220 style
      {"\x1b[[A", {{0, scan::F1}}},   // Linux console
      {"\x1b[[E", {{0, scan::F5}}},
      {"\x1b[1;3P", {{0, scan::AltF1}}},
      {"\x1b[11;3~", {{0, scan::AltF1}}},
      // Plain bytes; Delete is Backspace.
      {"a\r", {{'a', 0}, {'\r', 0}}},
      {"\x7f", {{8, 0}}},
      // An unknown sequence is one key without a character, not stray letters.
      {"\x1b[Z", {{0, 0}}},
      {"\x1b[200~x", {{0, 0}, {'x', 0}}},
      // ESC before an ordinary key: both stand.
      {"\x1bq", {{27, kEsc}, {'q', 0}}},
      {"\x1b\x1b[A", {{27, kEsc}, {'8', scan::Up}}},
      // ESC cuts a sequence short: what came before stands as typed, and
      // the key that follows is read whole.
      {"\x1b[1;3\x1b[A", {{27, kEsc}, {'[', 0}, {'1', 0}, {';', 0}, {'3', 0}, {'8', scan::Up}}},
      // Keys in a row.
      {"\x1b[Ay\x1bOP", {{'8', scan::Up}, {'y', 0}, {0, scan::F1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, WhatIsPendingWhenTheTimeOutPassesStandsAsTyped) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"\x1b", {{27, kEsc}}},
      {"\x1b[", {{27, kEsc}, {'[', 0}}},
      {"\x1bO", {{27, kEsc}, {'O', 0}}},
      {"\x1b[1", {{27, kEsc}, {'[', 0}, {'1', 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(decode(c.bytes).empty()) << "held until the time-out: " << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(decode(c.bytes, true), c.keys) << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, ASequenceArrivingByteByByteGivesOneKeyAtItsEnd) {
  KeyDecoder d;
  std::deque<LocalKey> out;
  for (char c : std::string_view("\x1b[21")) {
    d.feed(static_cast<std::uint8_t>(c), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
  }
  d.feed('~', out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ch, 0);
  EXPECT_EQ(out[0].scan, scan::F10);
  EXPECT_FALSE(d.pending());
  d.expire(out);  // nothing left to expire
  EXPECT_EQ(out.size(), 1u);
}

TEST(KeyDecoder, AnEndlessSequenceIsCutOff) {
  std::string bytes = "\x1b[" + std::string(40, '1');
  auto keys = decode(bytes + "x");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), (Key{0, 0}));
  EXPECT_EQ(keys.back(), (Key{'x', 0}));
}

}  // namespace
}  // namespace tav

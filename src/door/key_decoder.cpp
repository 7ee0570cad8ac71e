#include "door/key_decoder.h"

#include <map>
#include <string_view>

namespace tav {

namespace {
// Sequences after ESC, as xterm, VT100, the Linux console and common telnet
// clients send them. Cursor and editing keys give the keypad digits.
const std::map<std::string_view, LocalKey>& sequences() {
  static const std::map<std::string_view, LocalKey> table = {
      {"[A", {'8', scan::Up}},     {"OA", {'8', scan::Up}},     {"[B", {'2', scan::Down}},
      {"OB", {'2', scan::Down}},   {"[C", {'6', scan::Right}},  {"OC", {'6', scan::Right}},
      {"[D", {'4', scan::Left}},   {"OD", {'4', scan::Left}},   {"[H", {'7', scan::Home}},
      {"OH", {'7', scan::Home}},   {"[1~", {'7', scan::Home}},  {"[7~", {'7', scan::Home}},
      {"[F", {'1', scan::End}},    {"OF", {'1', scan::End}},    {"[4~", {'1', scan::End}},
      {"[8~", {'1', scan::End}},   {"[5~", {'9', scan::PgUp}},  {"[6~", {'3', scan::PgDn}},
      {"OP", {0, scan::F1}},       {"OQ", {0, scan::F2}},       {"OR", {0, scan::F3}},
      {"OS", {0, scan::F4}},       {"[11~", {0, scan::F1}},     {"[12~", {0, scan::F2}},
      {"[13~", {0, scan::F3}},     {"[14~", {0, scan::F4}},     {"[[A", {0, scan::F1}},
      {"[[B", {0, scan::F2}},      {"[[C", {0, scan::F3}},      {"[[D", {0, scan::F4}},
      {"[[E", {0, scan::F5}},      {"[15~", {0, scan::F5}},     {"[17~", {0, scan::F6}},
      {"[18~", {0, scan::F7}},     {"[19~", {0, scan::F8}},     {"[20~", {0, scan::F9}},
      {"[21~", {0, scan::F10}},    {"[1;3P", {0, scan::AltF1}}, {"[11;3~", {0, scan::AltF1}},
  };
  return table;
}

bool final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }
}  // namespace

void KeyDecoder::feed(std::uint8_t b, std::deque<LocalKey>& out) {
  if (seq_.empty()) {
    if (b == 27) {
      seq_.assign(1, static_cast<char>(27));
    } else {
      // The Delete byte most terminals send for Backspace is Backspace here.
      out.push_back(LocalKey{b == 127 ? std::uint8_t{8} : b, 0});
    }
    return;
  }
  if (b == 27 && seq_.size() > 1) {
    // ESC always begins a new key: the sequence it cuts short stands as
    // typed, as if its time had run out, and is never left pending.
    expire(out);
    seq_.assign(1, static_cast<char>(27));
    return;
  }
  seq_ += static_cast<char>(b);
  std::string_view body = std::string_view(seq_).substr(1);
  if (body.size() == 1) {
    if (b == '[' || b == 'O') return;  // a sequence begins
    // ESC and an ordinary key: both stand as typed.
    out.push_back(LocalKey{27, 1});
    seq_.clear();
    feed(b, out);
    return;
  }
  bool done = body[0] == 'O' ? true : (final_byte(b) && !(body.size() == 2 && b == '['));
  if (body.size() > 12) done = true;  // never hold an endless sequence
  if (done) finish(out);
}

void KeyDecoder::finish(std::deque<LocalKey>& out) {
  auto it = sequences().find(std::string_view(seq_).substr(1));
  // An unknown sequence is a key without a character.
  out.push_back(it != sequences().end() ? it->second : LocalKey{0, 0});
  seq_.clear();
}

void KeyDecoder::expire(std::deque<LocalKey>& out) {
  if (seq_.empty()) return;
  std::string rest = seq_.substr(1);
  seq_.clear();
  out.push_back(LocalKey{27, 1});
  for (char c : rest) feed(static_cast<std::uint8_t>(c), out);
}

}  // namespace tav

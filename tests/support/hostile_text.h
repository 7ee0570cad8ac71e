// A name as a hostile BBS user could set it, and a check that text holds
// nothing but printable ASCII and line ends.
#pragma once

#include <string>

namespace tav::test {

// The 8-bit control introducer in UTF-8 (C2 9B) and bare (9B) with "clear the
// screen" and "cursor home", a title-setting OSC, an erase, shift-out and a
// bell.
inline const std::string kHostileName = "EVIL\xc2\x9b" "2J\x9b" "H\x1b]0;OWNED\x07\x1b[0K\x0e" "ONE";
// What is left of it once every byte outside 32 to 126 is gone.
inline const std::string kHostileNameShown = "EVIL2JH]0;OWNED[0KONE";

// The bytes outside 32 to 126 other than CR and LF, as numbers ("" for none).
inline std::string stray_bytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 || u > 126) && c != '\r' && c != '\n') out += std::to_string(u) + " ";
  }
  return out;
}

}  // namespace tav::test

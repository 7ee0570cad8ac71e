// Output helpers of the screens that are redrawn before every command: a pen
// that remembers the colours it set, so a field drawn in the colours already
// in force costs no attribute bytes, and printf-style formatting into text.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "door/door.h"

namespace tav {

// printf-style formatting into a string (at most 255 characters, the most
// one formatted output may send).
[[gnu::format(printf, 1, 2)]] inline std::string format_text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer);
}

// The SGR state of the terminal as this screen left it.
struct Attributes {
  bool bold = false;
  bool blink = false;
  int fg = 0;  // 30..37, or 0 for the default colour
  int bg = 0;  // 40..47, or 0 for the default colour

  bool operator==(const Attributes&) const = default;
};

// Attributes from a list of SGR numbers (0 reset, 1 bold, 5 blink, 30..37, 40..47).
inline Attributes attributes_of(std::initializer_list<int> sgr) {
  Attributes a;
  for (int n : sgr) {
    if (n == 0) a = Attributes{};
    else if (n == 1) a.bold = true;
    else if (n == 5) a.blink = true;
    else if (n >= 30 && n <= 37) a.fg = n;
    else if (n >= 40 && n <= 47) a.bg = n;
  }
  return a;
}

// Sends attribute changes lazily: nothing until a field is drawn, nothing when
// the colours asked for are already set. Only the SGR numbers 0, 1, 5, 30..37
// and 40..47 are used, which every ANSI terminal knows; dropping an attribute
// therefore goes through a reset.
class Pen {
 public:
  explicit Pen(Door& door) : door_(door) {}

  // Makes `sgr` the attributes of the next text.
  void use(std::initializer_list<int> sgr) { use(attributes_of(sgr)); }
  void use(const Attributes& want) {
    if (known_ && want == now_) return;
    bool drop = !known_ || (now_.bold && !want.bold) || (now_.blink && !want.blink) || (now_.fg && !want.fg) ||
                (now_.bg && !want.bg);
    Attributes from = drop ? Attributes{} : now_;
    std::string codes = drop ? "0" : "";
    auto add = [&codes](int n) { codes += (codes.empty() ? "" : ";") + std::to_string(n); };
    if (want.bold && !from.bold) add(1);
    if (want.blink && !from.blink) add(5);
    if (want.fg && want.fg != from.fg) add(want.fg);
    if (want.bg && want.bg != from.bg) add(want.bg);
    if (door_.colour_enabled) door_.print_text("\x1b[" + codes + "m");
    now_ = want;
    known_ = true;
  }
  // Leaves the reset colours behind, when this pen set any others.
  void finish() {
    if (known_ && !(now_ == Attributes{})) use(Attributes{});
  }
  // Someone else reset the attributes (a dot leader ends with a reset).
  void assume_reset() {
    now_ = Attributes{};
    known_ = true;
  }

 private:
  Door& door_;
  Attributes now_;
  bool known_ = false;  // unknown until this pen first sets them
};

}  // namespace tav

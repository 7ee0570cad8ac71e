// The game's one random generator: the C standard's sample generator, so every
// draw is 0..32767 and a seed replays the same game. The order of draws is part
// of each rule; anything cosmetic must not draw from it.
#pragma once

#include <cstdint>

namespace tav {

class Rng {
 public:
  void seed(std::uint32_t s) { next_ = s; }
  std::uint32_t state() const { return next_; }

  // R: one draw, [0, 32767].
  int draw() {
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }
  // R mod n, one draw. The remainder takes the sign of R, so a negative n
  // gives 0 to |n| − 1 as the remainder of C does; a range of 0 gives 0 (the
  // draw is still taken, so the order of draws does not depend on the range).
  int draw_mod(int n) {
    int r = draw();
    return n != 0 ? r % n : 0;
  }
  // (R mod 100) ÷ 100, one draw: a fraction in hundredths, [0, 0.99].
  double percent_roll() { return draw_mod(100) / 100.0; }

 private:
  std::uint32_t next_ = 1;
};

}  // namespace tav

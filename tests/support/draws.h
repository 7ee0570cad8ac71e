// Arranging the game's generator for a test case: the first seed whose
// successive draws fall where the case needs them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "door/rng.h"

namespace tav::test {

// What one draw must give: R mod `mod` within [lo, hi].
struct Draw {
  int mod = 100;
  int lo = 0;
  int hi = 99;
};

// Any value at all; exactly v; a value from lo to hi.
constexpr Draw any{1, 0, 0};
constexpr Draw is(int mod, int v) { return {mod, v, v}; }
constexpr Draw within(int mod, int lo, int hi) { return {mod, lo, hi}; }

// The first seed whose successive draws fall as listed.
inline std::uint32_t seed_for(const std::vector<Draw>& draws) {
  for (std::uint32_t seed = 1; seed < 10000000; ++seed) {
    Rng t;
    t.seed(seed);
    bool fits = true;
    for (const Draw& d : draws) {
      int v = t.draw() % d.mod;
      if (v < d.lo || v > d.hi) {
        fits = false;
        break;
      }
    }
    if (fits) return seed;
  }
  throw std::logic_error("no seed fits the draws");
}

// A seed whose draws give, in order, what is listed, and the generator's
// state once they are taken (to check that a rule took exactly those draws).
struct Arranged {
  std::uint32_t seed, after;
};
inline Arranged arrange(const std::vector<Draw>& draws) {
  std::uint32_t seed = seed_for(draws);
  Rng rng;
  rng.seed(seed);
  for (std::size_t i = 0; i < draws.size(); ++i) rng.draw();
  return {seed, rng.state()};
}

}  // namespace tav::test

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

}  // namespace tav::test

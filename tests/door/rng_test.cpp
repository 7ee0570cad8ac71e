// The game's generator: R mod n as C computes it, for every n.
#include "door/rng.h"

#include <gtest/gtest.h>

namespace tav::test {
namespace {

TEST(DrawMod, ANegativeRangeGivesTheRemainderOfItsSizeAndZeroGivesZero) {
  struct Case {
    int n;
    int (*expected)(int r);
  } cases[] = {
      {7, [](int r) { return r % 7; }},
      {-7, [](int r) { return r % 7; }},  // 0 to 6, as C's remainder
      {-1, [](int) { return 0; }},
      {-32768, [](int r) { return r; }},  // wider than any draw
      {0, [](int) { return 0; }},         // no range: 0, and the draw is still taken
  };
  for (const Case& c : cases) {
    Rng rng, twin;
    rng.seed(1234);
    twin.seed(1234);
    for (int i = 0; i < 50; ++i) {
      const int r = twin.draw();
      ASSERT_EQ(rng.draw_mod(c.n), c.expected(r)) << "n = " << c.n << ", R = " << r;
    }
    EXPECT_EQ(rng.state(), twin.state());
  }
}

}  // namespace
}  // namespace tav::test

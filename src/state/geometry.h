// The geometry of the world: distances, circles and the special places.
// Differences and squares are taken in 64-bit and double precision, so no
// coordinate, however far out, overflows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "door/values.h"

namespace tav {

// √((x1 − x2)² + (y1 − y2)²); both x values first.
inline double distance(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2) {
  double dx = static_cast<double>(static_cast<std::int64_t>(x1) - x2);
  double dy = static_cast<double>(static_cast<std::int64_t>(y1) - y2);
  return std::sqrt(dx * dx + dy * dy);
}

// How far one step goes at a level: straight ⌊level × 1.5⌋ + 1, and
// diagonally along each axis ⌊√(straight² ÷ 2)⌋.
inline std::int32_t step_straight_for(std::uint16_t level) { return static_cast<std::int32_t>(level * 1.5) + 1; }
inline std::int32_t step_diagonal_for(std::int32_t straight) {
  return trunc32(std::sqrt(std::pow(static_cast<double>(straight), 2.0) / 2.0));
}

// The circle of a position: ⌊d ÷ 125 + 1⌋ with d its distance from the origin.
inline std::int32_t circle_of(std::int32_t x, std::int32_t y) {
  return trunc32(std::floor(distance(x, 0, y, 0) / 125.0 + 1.0));
}

// |v| as a 64-bit value, so the most negative coordinate has one.
inline std::int64_t abs64(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// −1, 0 or 1.
inline std::int16_t sign(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A trading post: |x| = |y| = 100 × n² for n ≥ 1.
inline bool is_trading_post(std::int32_t x, std::int32_t y) {
  std::int64_t ax = abs64(x);
  if (ax == 0 || ax != abs64(y) || ax % 100 != 0) return false;
  auto n = static_cast<std::int64_t>(std::llround(std::sqrt(static_cast<double>(ax / 100))));
  return n * n * 100 == ax;
}

}  // namespace tav

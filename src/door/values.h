// Small helpers for values every floor stores and reads: stores that stop at
// a field's ends instead of wrapping, truncations of reals into fields, the
// number at the start of a text and upper-casing.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tav {

// v stored into a field of type T: it stops at the field's ends.
template <std::integral T>
constexpr T saturate(std::int64_t v) {
  return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// field += x, stopping at the field's ends.
template <std::integral T>
constexpr void add_saturating(T& field, std::int64_t x) {
  field = saturate<T>(static_cast<std::int64_t>(field) + x);
}

// A real truncated toward zero into a field of type T, stopping at its ends;
// NaN gives 0.
template <std::integral T>
T truncate_to(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}
inline std::int32_t trunc32(double v) { return truncate_to<std::int32_t>(v); }
inline std::int64_t trunc64(double v) { return truncate_to<std::int64_t>(v); }

// The decimal number at the start of s: leading white space, an optional
// sign, digits up to the first non-digit. No digits gives 0 and *any = false.
// Digits far beyond every field's range are read but no longer counted.
std::int64_t leading_number(std::string_view s, bool* any = nullptr);

// s with a to z in capitals (other bytes as they are).
std::string upper(std::string_view s);
// c in capitals when it is a to z.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace tav

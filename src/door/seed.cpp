/*
 * Makes the generator's seed either from the two clocks, mixed by multiplies and shifts, or from
 * decimal text, such as the TAVRENOTH_SEED variable.
 */
#include "door/seed.h"

#include <cstdlib>

namespace tav {

std::uint32_t clock_seed(Clock& clock) {
  std::uint64_t v = static_cast<std::uint64_t>(clock.monotonic_ms()) * 0x9E3779B97F4A7C15ull;
  v ^= static_cast<std::uint64_t>(clock.now_ms());
  v ^= v >> 31;
  v *= 0xBF58476D1CE4E5B9ull;
  v ^= v >> 29;
  return static_cast<std::uint32_t>(v ^ (v >> 32));
}

std::optional<std::uint32_t> parse_seed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // More than ten digits cannot fit in 32 bits, and ten digits always fit in v without overflow.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten-digit values above 4294967295 are refused rather than cut down.
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> seed_from_environment() {
  const char* text = std::getenv("TAVRENOTH_SEED");
  if (text == nullptr) return std::nullopt;
  return parse_seed(text);
}

}  // namespace tav

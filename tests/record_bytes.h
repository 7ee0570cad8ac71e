// Expected record bytes, written as annotated pieces: numbers as byte
// literals with a comment each, long text fields through text_field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tav::test {

using Bytes = std::vector<std::uint8_t>;

// A text field: the characters, then NULs to the field's width.
inline Bytes text_field(std::string_view text, std::size_t width) {
  Bytes b(text.begin(), text.end());
  b.resize(width, 0);
  return b;
}

inline Bytes join(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The pieces as one record's bytes; they must fill the record exactly.
template <std::size_t N>
std::array<std::uint8_t, N> record_bytes(const Bytes& b) {
  if (b.size() != N) throw std::length_error("expected " + std::to_string(N) + " bytes, got " + std::to_string(b.size()));
  std::array<std::uint8_t, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = b[i];
  return a;
}

}  // namespace tav::test

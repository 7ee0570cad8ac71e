// Little-endian field codecs over fixed-size byte spans. Records are encoded
// field by field with these; no struct is ever laid over file bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tav {

// Reads fields in order from a byte span; `offset()` tells how much was consumed.
class ByteReader {
 public:
  // The span holds at least the bytes the fields named take: every codec
  // sizes its span at compile time (see the record codecs).
  ByteReader(const std::uint8_t* data, std::size_t /*size*/) : data_(data) {}

  std::uint8_t u8() { return data_[take(1)]; }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16() {
    std::size_t at = take(2);
    return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    std::size_t at = take(4);
    return static_cast<std::uint32_t>(data_[at]) | (static_cast<std::uint32_t>(data_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[at + 2]) << 16) | (static_cast<std::uint32_t>(data_[at + 3]) << 24);
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64() {
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  double f64() { return std::bit_cast<double>(u64()); }
  bool flag() { return u8() != 0; }

  // A NUL-terminated text in a fixed width; a field without its NUL is read
  // to the end of its width and no further.
  std::string text(std::size_t width) {
    std::size_t at = take(width);
    const char* p = reinterpret_cast<const char*>(data_ + at);
    std::size_t n = 0;
    while (n < width && p[n] != '\0') ++n;
    return std::string(p, n);
  }

  // Passes over n bytes unread.
  void skip(std::size_t n) { take(n); }

  std::size_t offset() const { return offset_; }

 private:
  std::size_t take(std::size_t n) {
    std::size_t at = offset_;
    offset_ += n;
    return at;  // callers size their spans at compile time; see the record codecs
  }
  const std::uint8_t* data_;
  std::size_t offset_ = 0;
};

// Writes fields in order into a byte span.
class ByteWriter {
 public:
  // As for ByteReader, the span is sized by the codec at compile time.
  ByteWriter(std::uint8_t* data, std::size_t /*size*/) : data_(data) {}

  void u8(std::uint8_t v) { data_[take(1)] = v; }
  void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
  void u16(std::uint16_t v) {
    std::size_t at = take(2);
    data_[at] = static_cast<std::uint8_t>(v);
    data_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    std::size_t at = take(4);
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void flag(bool v) { u8(v ? 1 : 0); }

  // Text into a fixed width: at most width − 1 characters and a NUL, the rest zero.
  void text(std::string_view s, std::size_t width) { put_text(s, width, width - 1); }
  // Text filling a fixed width: at most width characters, the rest zero, so
  // a text of the whole width has no NUL (a reader stops at the width).
  void full_text(std::string_view s, std::size_t width) { put_text(s, width, width); }

  std::size_t offset() const { return offset_; }

 private:
  std::size_t take(std::size_t n) {
    std::size_t at = offset_;
    offset_ += n;
    return at;
  }
  void put_text(std::string_view s, std::size_t width, std::size_t most) {
    std::size_t at = take(width);
    std::size_t n = std::min(s.size(), most);
    std::memset(data_ + at, 0, width);
    std::memcpy(data_ + at, s.data(), n);
  }
  std::uint8_t* data_;
  std::size_t offset_ = 0;
};

}  // namespace tav

// One field list per on-disk record drives three things: decoding, encoding
// and a compile-time count of the bytes the list covers. The list is a
// function object whose templated `operator()(io, record)` names every field
// in file order; a record's codec runs it with FieldDecoder (on a mutable
// record) and FieldEncoder (on a const one), and static_asserts that
// FieldCounter adds up to the record's kSize, so the layout table, the decoder
// and the encoder cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "door/bytes.h"

namespace tav {

// Adds up the widths of the fields named; usable in constant expressions.
struct FieldCounter {
  std::size_t bytes = 0;

  template <class T>
  constexpr void field(const T&) {
    static_assert(sizeof(T) <= 8, "numeric fields only");
    bytes += sizeof(T);
  }
  constexpr void text(const std::string&, std::size_t width) { bytes += width; }
  template <std::size_t N>
  constexpr void raw(const std::array<std::uint8_t, N>&) {
    bytes += N;
  }
};

// Reads the fields named from a byte span, in order.
class FieldDecoder {
 public:
  FieldDecoder(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

  void field(std::uint8_t& v) { v = in_.u8(); }
  void field(std::int8_t& v) { v = in_.i8(); }
  void field(bool& v) { v = in_.flag(); }
  void field(std::uint16_t& v) { v = in_.u16(); }
  void field(std::int16_t& v) { v = in_.i16(); }
  void field(std::uint32_t& v) { v = in_.u32(); }
  void field(std::int32_t& v) { v = in_.i32(); }
  void field(float& v) { v = in_.f32(); }
  void field(double& v) { v = in_.f64(); }
  // A text without its NUL stops at its width.
  void text(std::string& v, std::size_t width) { v = in_.text(width); }
  template <std::size_t N>
  void raw(std::array<std::uint8_t, N>& v) {
    for (auto& b : v) b = in_.u8();
  }

  std::size_t offset() const { return in_.offset(); }

 protected:
  void skip(std::size_t n) { in_.skip(n); }

 private:
  ByteReader in_;
};

// Writes the fields named into a byte span, in order.
class FieldEncoder {
 public:
  FieldEncoder(std::uint8_t* data, std::size_t size) : out_(data, size) {}

  void field(const std::uint8_t& v) { out_.u8(v); }
  void field(const std::int8_t& v) { out_.i8(v); }
  void field(const bool& v) { out_.flag(v); }
  void field(const std::uint16_t& v) { out_.u16(v); }
  void field(const std::int16_t& v) { out_.i16(v); }
  void field(const std::uint32_t& v) { out_.u32(v); }
  void field(const std::int32_t& v) { out_.i32(v); }
  void field(const float& v) { out_.f32(v); }
  void field(const double& v) { out_.f64(v); }
  // At most width − 1 characters and a NUL; the rest of the width is zero.
  void text(const std::string& v, std::size_t width) { out_.text(v, width); }
  template <std::size_t N>
  void raw(const std::array<std::uint8_t, N>& v) {
    for (auto b : v) out_.u8(b);
  }

  std::size_t offset() const { return out_.offset(); }

 private:
  ByteWriter out_;
};

// The number of bytes a record's field list covers, at compile time.
template <class Record, class List>
constexpr std::size_t counted_size(List list) {
  FieldCounter counter;
  if constexpr (std::is_trivially_destructible_v<Record>) {
    Record r{};
    list(counter, r);
  } else {
    // A record with texts is never built, only its fields named: clang 14
    // cannot build libstdc++'s std::string in a constant expression, and the
    // count needs no values.
    union Unbuilt {
      Record r;
      char none;
      constexpr Unbuilt() : none(0) {}
      constexpr ~Unbuilt() {}
    } unbuilt;
    list(counter, unbuilt.r);
  }
  return counter.bytes;
}

// Decodes a record from exactly Record::kSize bytes through its field list.
template <class Record, class List>
Record decode_fields(const std::array<std::uint8_t, Record::kSize>& bytes, List list) {
  static_assert(counted_size<Record>(List{}) == Record::kSize, "field list and record size disagree");
  Record r{};
  FieldDecoder in(bytes.data(), bytes.size());
  list(in, r);
  return r;
}

// Encodes a record into exactly Record::kSize bytes through its field list.
template <class Record, class List>
std::array<std::uint8_t, Record::kSize> encode_fields(const Record& record, List list) {
  static_assert(counted_size<Record>(List{}) == Record::kSize, "field list and record size disagree");
  std::array<std::uint8_t, Record::kSize> bytes{};
  FieldEncoder out(bytes.data(), bytes.size());
  list(out, record);
  return bytes;
}

// The byte span (offset, width) of each field named, in order.
struct FieldSpans {
  std::vector<std::pair<std::size_t, std::size_t>> spans;

  template <class T>
  void field(const T&) {
    add(sizeof(T));
  }
  void text(const std::string&, std::size_t width) { add(width); }
  template <std::size_t N>
  void raw(const std::array<std::uint8_t, N>&) {
    add(N);
  }

 private:
  void add(std::size_t width) {
    const std::size_t at = spans.empty() ? 0 : spans.back().first + spans.back().second;
    spans.emplace_back(at, width);
  }
};

// `onto` with every field that `changed` holds differently from `base`, whole
// fields at a time and compared by their bytes (so a NaN left alone is not a
// change): the change someone made to a record they read, put onto the record
// as it is now.
template <class Record, class List>
Record merge_changed_fields(const Record& base, const Record& changed, const Record& onto, List list) {
  const auto from = encode_fields(base, list);
  const auto to = encode_fields(changed, list);
  auto out = encode_fields(onto, list);
  Record any{};
  FieldSpans spans;
  list(spans, any);
  for (const auto& [at, width] : spans.spans) {
    bool differs = false;
    for (std::size_t i = at; i < at + width; ++i) differs = differs || from[i] != to[i];
    if (differs)
      for (std::size_t i = at; i < at + width; ++i) out[i] = to[i];
  }
  return decode_fields<Record>(out, list);
}

}  // namespace tav

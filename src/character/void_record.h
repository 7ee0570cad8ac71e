// The void record: one point of the VOID file. Record 0 is where the Holy
// Grail lies; the others are energy voids made by kings.
#pragma once

#include <array>
#include <cstdint>

#include "character/record_file.h"

namespace tav {

// VoidRecord, 9 bytes, packed, little-endian; record i of the VOID file lies
// at byte 9 × i, with no header.
//  OFFSET WIDTH TYPE   FIELD
//       0     1 uint8  active  1 the point is in force; 0 used up (the slot may be reused)
//       1     4 int32  x       east coordinate
//       5     4 int32  y       north coordinate
struct VoidRecord {
  static constexpr std::size_t kSize = 9;

  std::uint8_t active = 0;  // 1 in force, 0 used up
  std::int32_t x = 0;       // east coordinate
  std::int32_t y = 0;       // north coordinate

  bool operator==(const VoidRecord&) const = default;
};

using VoidBytes = std::array<std::uint8_t, VoidRecord::kSize>;
VoidRecord decode_void(const VoidBytes& bytes);
VoidBytes encode_void(const VoidRecord& v);

inline constexpr RecordCodec<VoidRecord> kVoidCodec{decode_void, encode_void};

}  // namespace tav

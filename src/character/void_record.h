// The void record: one point of the VOID file. Record 0 is where the Holy
// Grail lies; the others are energy voids made by kings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "character/record_file.h"
#include "state/game.h"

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

// The VOID file ("VOID"): record 0 is the Grail, always active; records 1 to
// 20 are the kings' voids. The game never creates the file: a missing file,
// or one that cannot be read or written, is unrecoverable. Every operation
// opens the file, works under record locks and closes it; the changes of
// several nodes are each one read-change-write under one exclusive lock.
inline constexpr int kGrailIndex = 0;
inline constexpr int kMostKingsVoids = 20;
// Record offsets were 16-bit: record 3640 is the last the file can hold.
inline constexpr int kMostVoidRecords = 3641;

// Every record of the file, for the turn start's look at the map and the
// powers' questions: when its lock is not had within kShowingWaitMs, the
// records as this copy last read them (none before a first read; the sysop
// is told once). Whoever acts on a void or the Grail looks again under its
// lock.
std::vector<VoidRecord> read_voids(Game& g);
// Writes one record at `index`.
void write_void_record(Game& g, const VoidRecord& v, int index);
// A hit: void `index` is used up when it is still the active void `seen`;
// false when another node's character hit it first.
bool use_up_void(Game& g, int index, const VoidRecord& seen);
// The Grail found at `seen`: under record 0's lock, when it still lies there,
// it moves to the place `place` draws, and true is returned; false (and
// nothing drawn) when another node's character found it first. No lock is
// held once this returns.
bool move_grail(Game& g, const VoidRecord& seen, const std::function<VoidRecord()>& place);
// The first slot a king's new void would take: the first used-up record from
// 1 on, or the end of the file (record 0, the Grail, is never a void's).
int free_void_slot(const std::vector<VoidRecord>& voids);
// A king's decree: an active void at (x, y) in the first free slot, found
// again under the lock of the whole file; −1 when that slot lies beyond
// kMostKingsVoids (the limit).
int place_void(Game& g, std::int32_t x, std::int32_t y);
// A coronation wipes out every void: the file is cut to its first record,
// the Grail left in place, under one lock, so no reader sees it empty.
void clear_voids(Game& g);

}  // namespace tav

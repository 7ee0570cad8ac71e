// The void record's codec (the layout table is in void_record.h) and the
// VOID file's operations.
#include "character/void_record.h"

#include <algorithm>
#include <string>

#include "state/record_fields.h"

namespace tav {
namespace {

struct VoidLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& v) const {
    io.field(v.active);
    io.field(v.x);
    io.field(v.y);
  }
};

static_assert(counted_size<VoidRecord>(VoidLayout{}) == VoidRecord::kSize);

// The bytes every record of the file may fill; work on the whole file locks them.
constexpr std::int64_t kVoidDataBytes = kMostVoidRecords * static_cast<std::int64_t>(VoidRecord::kSize);

// The VOID file open in `mode` (never created); the game ends when it cannot be.
void open_voids(Game& g, SharedFile& f, int mode) {
  f.path = g.call.paths[kVoid];
  const int code = shared_open(f, mode, true, false);
  if (code != 0) unrecoverable_error(g, f.path, code);
}

// Ends the game over the VOID file, closed first so that no node waits for it
// while the error is shown.
[[noreturn]] void void_error(Game& g, SharedFile& f, int code) {
  shared_close(f);
  unrecoverable_error(g, f.path, code);
}

bool is_voids_index(int index) { return index >= 0 && index < kMostVoidRecords; }

}  // namespace

VoidRecord decode_void(const VoidBytes& bytes) { return decode_fields<VoidRecord>(bytes, VoidLayout{}); }

VoidBytes encode_void(const VoidRecord& v) { return encode_fields(v, VoidLayout{}); }

std::vector<VoidRecord> read_voids(Game& g) {
  // Read at every turn start: the file stays open for reading (nobody renames
  // it; a coronation cuts it in place), and each read still takes its lock.
  SharedFile& f = g.files.void_file;
  if (!f.is_open() || f.path != g.call.paths[kVoid]) {
    shared_close(f);
    open_voids(g, f, 0);
  }
  // A read for the scans: a lock held long (a node stopped in the middle of
  // a write of the file) leaves the voids as last read, and whoever acts on
  // one (a hit, the Grail's finder, a decree) looks again under its lock.
  std::vector<VoidRecord> voids;
  std::vector<std::uint8_t>& last = g.files.last_good_voids;
  const int code = RecordFile<VoidRecord>(f, kVoidCodec)
                       .read_all(voids, TornTail::Drop, kMostVoidRecords, g.files.voids_busy ? 0 : kShowingWaitMs);
  if (code == 0) {
    g.files.voids_busy = false;
    last.clear();
    for (const VoidRecord& v : voids) {
      const VoidBytes b = encode_void(v);
      last.insert(last.end(), b.begin(), b.end());
    }
    return voids;
  }
  if (code != file_result::kBusy) void_error(g, f, code);
  if (!g.files.voids_busy)
    log_error(g, "Node " + std::to_string(g.call.node_number) + " waited " + std::to_string(kShowingWaitMs) +
                     " ms for a lock on " + f.path + ": it goes on with the voids as last read until the lock is free");
  g.files.voids_busy = true;
  for (std::size_t at = 0; at + VoidRecord::kSize <= last.size(); at += VoidRecord::kSize) {
    VoidBytes b{};
    std::copy_n(last.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
    voids.push_back(decode_void(b));
  }
  return voids;
}

void write_void_record(Game& g, const VoidRecord& v, int index) {
  if (!is_voids_index(index)) return;
  SharedFile f;
  open_voids(g, f, kModeSharedWrite);
  const int code = RecordFile<VoidRecord>(f, kVoidCodec).write(index, v);
  if (code != 0) void_error(g, f, code);
  shared_close(f);
}

bool use_up_void(Game& g, int index, const VoidRecord& seen) {
  if (index <= kGrailIndex || !is_voids_index(index)) return false;
  SharedFile f;
  open_voids(g, f, kModeSharedWrite);
  bool hit = false;
  const int code = RecordFile<VoidRecord>(f, kVoidCodec).change(index, [&](VoidRecord& v, bool on_file) {
    hit = on_file && v.active != 0 && v.x == seen.x && v.y == seen.y;
    if (hit) v.active = 0;
    return hit;
  });
  if (code != 0) void_error(g, f, code);
  shared_close(f);
  return hit;
}

bool move_grail(Game& g, const VoidRecord& seen, const std::function<VoidRecord()>& place) {
  SharedFile f;
  open_voids(g, f, kModeSharedWrite);
  bool found = false;
  const int code = RecordFile<VoidRecord>(f, kVoidCodec).change(kGrailIndex, [&](VoidRecord& v, bool on_file) {
    found = on_file && v.active != 0 && v.x == seen.x && v.y == seen.y;
    if (found) v = place();
    return found;
  });
  if (code != 0) void_error(g, f, code);
  shared_close(f);
  return found;
}

int free_void_slot(const std::vector<VoidRecord>& voids) {
  int slot = kGrailIndex + 1;
  while (slot < static_cast<int>(voids.size()) && voids[static_cast<std::size_t>(slot)].active != 0) ++slot;
  return slot;
}

int place_void(Game& g, std::int32_t x, std::int32_t y) {
  SharedFile f;
  open_voids(g, f, kModeSharedWrite);
  RecordFile<VoidRecord> file(f, kVoidCodec);
  int slot = -1;
  {
    // The whole file, from finding the slot to filling it: two kings' decrees
    // never take one slot.
    RangeLock whole(f, 0, kVoidDataBytes);
    if (!whole.held()) void_error(g, f, file_result::kRefused);
    std::vector<VoidRecord> voids;
    int code = file.read_all(voids, TornTail::Drop, kMostVoidRecords);
    if (code != 0) void_error(g, f, code);
    slot = free_void_slot(voids);
    if (slot <= kMostKingsVoids) {
      code = file.write(slot, VoidRecord{1, x, y});
      if (code != 0) void_error(g, f, code);
    } else {
      slot = -1;
    }
  }
  shared_close(f);
  return slot;
}

void clear_voids(Game& g) {
  SharedFile f;
  open_voids(g, f, kModeSharedWrite);
  {
    RangeLock whole(f, 0, kVoidDataBytes);
    if (!whole.held()) void_error(g, f, file_result::kRefused);
    const std::int64_t size = shared_size(f);
    if (size < 0) void_error(g, f, file_result::kNoStream);
    if (size > static_cast<std::int64_t>(VoidRecord::kSize) &&
        !shared_truncate(f, static_cast<std::int64_t>(VoidRecord::kSize)))
      void_error(g, f, file_result::kShortTransfer);
  }
  shared_close(f);
}

}  // namespace tav

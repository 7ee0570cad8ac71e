// The gold pool. Every node adds to it and kings empty it, so each change is a
// read-change-write under one exclusive hold of the file: opening for writing
// (mode 1) takes the deny-write marker, which every other user of the pool
// waits for, from before the read until after the write; the count is
// rewritten in place with one 4-byte write, never truncated first, so a
// failure can never leave an empty file behind.
#include "character/gold_pool.h"

#include <algorithm>
#include <array>
#include <limits>

#include "door/bytes.h"
#include "door/shared_file.h"
#include "door/test_ledger.h"
#include "state/config.h"

namespace tav {
namespace {

//  OFFSET WIDTH TYPE   FIELD
//       0     4 int32  gold   the pool's gold; a shorter file holds 0
constexpr std::size_t kPoolSize = 4;
using PoolBytes = std::array<std::uint8_t, kPoolSize>;


// Ends the game over the pool file; the file is closed first so that no
// other node waits for it while the error is shown.
[[noreturn]] void pool_error(Game& g, SharedFile& f, int code) {
  shared_close(f);
  unrecoverable_error(g, f.path, code);
}

// The count at the start of an open pool file; a short file and a negative
// count hold 0, a read that failed ends the game (it is never taken for an
// empty pool).
std::int32_t read_pool(Game& g, SharedFile& f) {
  PoolBytes b{};
  if (shared_pread(f, b.data(), b.size(), 0) != b.size()) {
    if (f.last_error != 0) pool_error(g, f, f.last_error);
    return 0;
  }
  return std::max<std::int32_t>(0, ByteReader(b.data(), b.size()).i32());
}

// The pool file open for its read-change-write, created when missing.
void open_pool(Game& g, SharedFile& f) {
  const int code = shared_open(f, 1, true, true);
  if (code != 0) pool_error(g, f, code);
}

// Rewrites the count in place; a short write ends the game.
void write_pool(Game& g, SharedFile& f, std::int32_t gold) {
  PoolBytes b{};
  ByteWriter(b.data(), b.size()).i32(gold);
  if (shared_pwrite(f, b.data(), b.size(), 0) != b.size()) pool_error(g, f, file_result::kShortTransfer);
}

}  // namespace

void add_to_gold_pool(Game& g, std::int32_t amount) {
  SharedFile f(g.call.paths[kGold]);
  open_pool(g, f);  // a missing pool is created holding 0 + amount
  const std::int32_t before = read_pool(g, f);
  const auto after = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{before} + amount, 0, std::numeric_limits<std::int32_t>::max()));
  ledger_note("pool+ " + std::to_string(std::int64_t{after} - before));
  write_pool(g, f, after);
  ledger_note("ok");
  shared_close(f);
}

std::int32_t collect_gold_pool(Game& g) {
  SharedFile f(g.call.paths[kGold]);
  open_pool(g, f);  // a missing pool is created holding 0
  const std::int32_t gold = read_pool(g, f);
  ledger_note("pool- " + std::to_string(gold));
  write_pool(g, f, 0);
  ledger_note("ok");
  shared_close(f);
  return gold;
}

}  // namespace tav

// A file of fixed-size records shared by every node (the characters, the
// login records, the scoreboard, the VOID file): record i lies at i × size,
// with no header. Every read takes a shared lock on its bytes and every write
// an exclusive one, with one pwrite, so no record is ever read or written
// half; a read-change-write holds the record's exclusive lock from the read
// to the write, so no node's change is lost to another's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "door/shared_file.h"

namespace tav {

// How a record type goes to and from its bytes.
template <class R>
struct RecordCodec {
  using Bytes = std::array<std::uint8_t, R::kSize>;
  R (*decode)(const Bytes&);
  Bytes (*encode)(const R&);
};

// What a read of the whole file does with a last record cut short.
enum class TornTail { Drop, ZeroFill };

template <class R>
class RecordFile {
 public:
  using Bytes = typename RecordCodec<R>::Bytes;
  static constexpr std::int64_t kSize = static_cast<std::int64_t>(R::kSize);

  RecordFile(SharedFile& file, RecordCodec<R> codec) : file_(file), codec_(codec) {}

  SharedFile& file() { return file_; }
  static constexpr std::int64_t offset_of(std::int64_t index) { return index * kSize; }

  // The records of the file, at most `most`, with one locked read; a last
  // record cut short is dropped or zero-filled. With a bound the read asks
  // for the whole bounded range and needs no fstat. 0, or a `file_result`
  // code when the file could not be read: a failed read is never taken for
  // an empty file.
  // A `wait_ms` of 0 or more bounds the wait for the lock (see
  // shared_pread_within): `file_result::kBusy` when it was not had in time.
  int read_all(std::vector<R>& out, TornTail tail = TornTail::Drop,
               std::size_t most = std::numeric_limits<std::size_t>::max(), int wait_ms = -1) {
    out.clear();
    std::int64_t wanted;
    if (most <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / R::kSize) {
      wanted = static_cast<std::int64_t>(most) * kSize;
    } else {
      wanted = shared_size(file_);
      if (wanted < 0) return file_result::kNoStream;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
    std::size_t got = 0;
    if (wanted > 0)
      got = wait_ms < 0 ? shared_pread(file_, bytes.data(), bytes.size(), 0)
                        : shared_pread_within(file_, bytes.data(), bytes.size(), 0, wait_ms);
    if (file_.last_error != 0) return file_.last_error;
    std::size_t count = tail == TornTail::Drop ? got / R::kSize : (got + R::kSize - 1) / R::kSize;
    count = std::min(count, most);
    bytes.resize(std::max(got, count * R::kSize));  // a torn tail reads as zeros
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      Bytes b{};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * R::kSize), b.size(), b.begin());
      out.push_back(codec_.decode(b));
    }
    return 0;
  }

  // What `read` returns when the file ends before the record does.
  static constexpr int kPastEnd = 1;

  // Record `index`: 0; kPastEnd when the file ends before it is whole; or the
  // failure's `file_result` code. `out` is left alone unless 0. A `wait_ms`
  // of 0 or more bounds the wait as for read_all.
  int read(std::int64_t index, R& out, int wait_ms = -1) {
    Bytes b{};
    const std::size_t got = wait_ms < 0 ? shared_pread(file_, b.data(), b.size(), offset_of(index))
                                        : shared_pread_within(file_, b.data(), b.size(), offset_of(index), wait_ms);
    if (got != b.size())
      return file_.last_error != 0 ? file_.last_error : kPastEnd;
    out = codec_.decode(b);
    return 0;
  }

  // Writes record `index` with one pwrite: 0, or `file_result::kShortTransfer`.
  int write(std::int64_t index, const R& r) {
    const Bytes b = codec_.encode(r);
    if (shared_pwrite(file_, b.data(), b.size(), offset_of(index)) == b.size()) return 0;
    return file_.last_error != 0 ? file_.last_error : file_result::kShortTransfer;
  }

  // The read-change-write of record `index` under its exclusive lock (the
  // file open for writing). `change(record, on_file)` gets the record as it is
  // on file (on_file false and a default record past the end) and returns
  // whether to write it. 0, or the failure's `file_result` code
  // (`file_result::kRefused` when the lock could not be had).
  template <class Change>
  int change(std::int64_t index, Change&& change) {
    RangeLock lock(file_, offset_of(index), kSize);
    if (!lock.held()) return file_result::kRefused;
    R r{};
    const int got = read(index, r);
    if (got != 0 && got != kPastEnd) return got;
    if (!change(r, got == 0)) return 0;
    return write(index, r);
  }

 private:
  SharedFile& file_;
  RecordCodec<R> codec_;
};

}  // namespace tav

// Shared data files. Several copies of the game (one per node) use the same
// files at once; the sharing modes a DOS program asks for are emulated with
// open-file-description locks:
//   - modes 1 to 3 (deny write) hold an exclusive lock on a marker byte far
//     beyond any data for as long as the file is open, so a second writer's
//     open is refused (and retried briefly) while data reads go on;
//   - every read takes a shared lock on the bytes it reads and every write an
//     exclusive lock on the bytes it writes, with one pwrite, so no record is
//     ever read or written half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav {

// Result codes of the shared files, as the error messages show them.
namespace file_result {
inline constexpr int kOpen = 0;
inline constexpr int kExists = -1;          // the file exists
inline constexpr int kTooManyOpen = -2;     // no descriptor left
inline constexpr int kNoSuchFile = -3;      // missing (or a bad mode)
inline constexpr int kNoStream = -4;
inline constexpr int kRefused = -5;         // refused on every attempt: another writer holds it
inline constexpr int kShortTransfer = -6;   // fewer bytes read or written than a whole record
inline constexpr int kBusy = -7;            // a bounded wait for a lock ran out (shared_pread_within)
}  // namespace file_result

// Mode of a file that every copy reads and writes at once (deny none): each
// write holds only the lock on its own bytes, and whole-file work takes a
// RangeLock over the data.
inline constexpr int kModeSharedWrite = 4;

// The longest any lock of the game is waited for: another node's update
// takes microseconds, so only a stopped or hung holder reaches it.
inline constexpr int kLockWaitLimitMs = 3000;
// The longest a read that only shows or scans waits for its lock; then it
// goes on with what it read before.
inline constexpr int kShowingWaitMs = 250;

struct SharedFile {
  std::string path;                    // set by the caller before opening
  int handle = -1;                     // file descriptor; −1 when closed
  std::int16_t state = 0;              // 0 closed; mode + 1 while open
  bool binary_mode = false;            // binary flag of the current open
  std::int16_t saved_state = 0;        // state remembered by shared_switch_mode
  bool saved_binary_mode = false;      // binary flag remembered by shared_switch_mode
  std::int64_t saved_position = 0;     // position remembered by shared_switch_mode
  std::int64_t position = 0;           // the stream position
  int last_error = 0;                  // of the last read or write: 0, or a file_result code
  std::uint64_t writes = 0;            // writes and cuts through this open, for readers that keep what they read
  // (offset, length) of the RangeLocks held on this open file: reads and
  // writes inside them take no lock of their own, which would downgrade or
  // drop part of the held one (locks of one open file never conflict).
  std::vector<std::pair<std::int64_t, std::int64_t>> held_ranges;

  SharedFile() = default;
  explicit SharedFile(std::string p) : path(std::move(p)) {}
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();
  bool is_open() const { return state > 0; }
};

// Byte offset of the deny-write marker lock.
inline constexpr std::int64_t kDenyWriteMarker = 0x40000000;

// Lock waits: the limit (for tests: a shorter one; 0 or less restores the
// default), and who hears of a wait longer than 100 ms (path, milliseconds
// waited, whether the lock was had in the end).
void set_lock_wait_limit_ms(int ms);
using SlowLockReporter = std::function<void(const std::string& path, std::int64_t waited_ms, bool taken)>;
void set_slow_lock_reporter(SlowLockReporter reporter);

// Opens f.path in mode 0 (read), 1 (read and write), 2 (append), 3
// (truncate) or kModeSharedWrite, creating a missing file when `create` is
// set; modes 1 to 3 keep other writers out until closed. Returns a
// `file_result` code.
int shared_open(SharedFile& f, int mode, bool binary, bool create);
// Opens f.path for reading (mode 0) when it is a file from outside the game
// (a drop file, NODES.BBS, the MONITOR kind's files): without waiting on the
// open (a FIFO must not hang the node), and only a regular file. kNoSuchFile
// for a FIFO, a directory, a device or a missing file.
int shared_open_outside(SharedFile& f, bool binary);
// Closes the file (releasing its locks); state becomes 0.
void shared_close(SharedFile& f);
// Remembers state, binary flag and position, then reopens in `mode` (create
// off when it was open). Locks held on the old open, RangeLocks too, are gone.
int shared_switch_mode(SharedFile& f, int mode, bool binary, bool create);
// Reopens in the remembered mode and moves to the remembered position.
int shared_restore_mode(SharedFile& f);

// Stream operations at the file's position. Mode 2 writes always append.
// Reads return the number of bytes read (0 at the end or on an error); a read
// or write that failed (its lock not had within the limit, an I/O error) sets
// `last_error`, so that a failure is never taken for the end of the file.
std::size_t shared_read(SharedFile& f, void* buffer, std::size_t n);
std::size_t shared_write(SharedFile& f, const void* data, std::size_t n);
std::size_t shared_write(SharedFile& f, std::string_view text);
void shared_seek(SharedFile& f, std::int64_t position);
std::int64_t shared_tell(const SharedFile& f);
std::int64_t shared_size(const SharedFile& f);  // −1 when not open
// Positional forms that leave the stream position alone.
std::size_t shared_pread(SharedFile& f, void* buffer, std::size_t n, std::int64_t offset);
// A read whose lock is waited for at most `wait_ms` (0: only taken when free
// at once), for readers that can go on without it: `last_error` is
// `file_result::kBusy` when another holder kept the lock past the wait (a
// lock that failed is `kRefused`, as for every read). The wait is not
// reported to the slow-lock reporter; the caller tells of it.
std::size_t shared_pread_within(SharedFile& f, void* buffer, std::size_t n, std::int64_t offset, int wait_ms);
std::size_t shared_pwrite(SharedFile& f, const void* data, std::size_t n, std::int64_t offset);
// Reads one line of at most max characters (the rest of a longer line is
// skipped); LF or CR LF ends it and is not kept. False at the end of the file.
bool shared_read_line(SharedFile& f, std::string& line, std::size_t max);
// Cuts an open file to `size` bytes (its start by default), for rewrites
// under a lock.
bool shared_truncate(SharedFile& f, std::int64_t size = 0);

// An exclusive lock on a byte range of an open file, held for the life of the
// object: the read-change-write of shared state holds one from the read to the
// write. Waits a bounded time for a conflicting holder; `held()` tells.
// An exclusive lock needs a writing mode (1 to 3); ranges held on one open
// file must not overlap; the file must outlive the lock.
class RangeLock {
 public:
  // `wait_ms` bounds the wait (not reported when slow, the caller tells of
  // it); −1 is the limit of every lock.
  RangeLock(SharedFile& f, std::int64_t offset, std::int64_t length, bool exclusive = true, int wait_ms = -1);
  ~RangeLock();
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  bool held() const { return held_; }

 private:
  SharedFile* file_;
  int fd_;
  std::int64_t offset_, length_;
  bool held_ = false;
};

// A lock on one byte that is only ever taken without waiting or tested, never
// waited for (so it adds no lock-order cycle): true when this open took it.
// It goes with the open (shared_close, or the process's end however it ends).
bool try_lock_byte(SharedFile& f, std::int64_t offset);
// Whether another open of the file holds a lock on the byte. Locks of this
// open never count, so a copy tests its own locks through another open.
enum class ByteLock { Free, HeldElsewhere, Unknown };
ByteLock probe_byte(SharedFile& f, std::int64_t offset);

// Modes of new files: the game's data is its own account's alone (it holds
// passwords); the bulletin and Hall of Fame are there for the BBS to show.
inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPublicFileMode = 0644;

// Whether a path exists, and whether it is a directory.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// Creates a file with the given bytes unless it exists; true when written.
// New files, here and below, are the account's own (kPrivateFileMode).
bool create_file_if_missing(const std::string& path, std::string_view bytes);
// Replaces a whole file: writes a temporary file beside it and renames it
// into place under an exclusive lock on `lock_path` (a file never renamed;
// for a file outside the data directory it lies in the data directory).
// The file gets `mode` (narrowed by the umask).
bool replace_file(const std::string& path, std::string_view bytes, const std::string& lock_path,
                  int mode = kPrivateFileMode);
// Files outside the data directory live where others may write (a BBS's
// text or node directory): a link is never followed there and nothing but a
// regular file is used. replace_file's lock file and append_file's log are
// opened that way too, and replace_file's temporary file is made under a
// name nobody can guess.
//
// open(2) with O_NOFOLLOW and O_NONBLOCK added, kept only when a regular
// file: the descriptor, or −1 with errno set.
int open_regular_file(const std::string& path, int flags, int mode);
// Rewrites such a file whole in place (created when missing), as a mode 3
// open would; false when it could not be written.
bool rewrite_outside_file(const std::string& path, std::string_view bytes);
// Appends the bytes with one write (so entries of several nodes never mix),
// creating the file when missing; false when it could not be written whole.
// Only a regular file, no link followed, never waiting: the log beside the
// configuration lies outside the data directory.
bool append_file(const std::string& path, std::string_view bytes);

// Lock calls on a plain descriptor, for probing a file system's locks (see
// lock_probe.h): one request (0, or the errno) that never waits, or with
// `wait` queues in the kernel until the lock is free; and whether another
// open holds a lock that conflicts with `kind` (1 yes, 0 no, −errno).
enum class LockKind { Read, Write, Unlock };
int request_ofd_lock(int fd, LockKind kind, std::int64_t offset, std::int64_t length, bool wait = false);
int ofd_lock_held_elsewhere(int fd, LockKind kind, std::int64_t offset, std::int64_t length);

}  // namespace tav

// Shared data files on Linux: sharing modes and record consistency through
// open-file-description locks (F_OFD_SETLK). OFD locks belong to one open of
// the file, so closing some other descriptor of the same file never drops
// them (classic POSIX locks would be lost that way), and they have byte
// ranges (flock has none).
#define _FILE_OFFSET_BITS 64

#include "door/shared_file.h"

#include "door/clock.h"
#include "door/file_faults.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tav {

static_assert(sizeof(off_t) >= 8, "shared files need 64-bit offsets");

namespace {

// The game's data holds every player's password and the wizard passwords: a
// file the game creates is read and written by the game's own account alone
// (a BBS runs every node under one account). The umask may narrow it further.
constexpr mode_t kNewFilePermissions = kPrivateFileMode;
// Each of an open's three attempts waits up to a third of the limit for a
// conflicting writer.
constexpr int kOpenAttempts = 3;
// A wait longer than this is worth a line in the error log.
constexpr std::int64_t kSlowWaitMs = 100;
// While a wait goes on, the timer interrupts it this often after its first
// expiry, in case that expiry came just before the wait began.
constexpr long kRetickUs = 5000;

int lock_wait_limit_ms = kLockWaitLimitMs;
SlowLockReporter slow_lock_reporter;

enum class LockResult { Taken, Busy, Failed, Unsupported };

using Range = std::pair<std::int64_t, std::int64_t>;  // offset, length

// Every open, lock, read and write of a file below asks the seam of tests
// first (file_faults.h); a build without the tests has none.
#ifdef TAV_TEST_FAULTS
constexpr bool kFaultSeam = true;
#else
constexpr bool kFaultSeam = false;
#endif

FaultAction fault_at(FileCall call, const std::string& path) {
  if constexpr (kFaultSeam) return file_fault_at(call, path);
  return {};
}

// A call the seam fails: −1 with its errno.
int failed_call(int error) {
  errno = error;
  return -1;
}

// open(2) through the seam.
int open_file(const std::string& path, int flags, mode_t mode) {
  if (int e = fault_at(FileCall::Open, path).error) return failed_call(e);
  return open(path.c_str(), flags, mode);
}

struct flock lock_request(short type, std::int64_t offset, std::int64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);  // l_pid must be 0 for OFD locks
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return fl;
}

// One non-blocking OFD lock request: F_RDLCK, F_WRLCK or F_UNLCK on a range.
int ofd_request(int fd, short type, std::int64_t offset, std::int64_t length) {
  struct flock fl = lock_request(type, offset, length);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

std::int64_t monotonic_ms() { return monotonic_ns() / 1'000'000; }

// The timer's signal only interrupts a lock wait; the handler has nothing to do.
void on_lock_timer(int) {}

// SIGALRM interrupts a wait (no SA_RESTART) and is never blocked while one
// goes on. Installed once, at the first wait.
void install_lock_timer() {
  static const bool installed = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_lock_timer;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return true;
  }();
  (void)installed;
}

void arm_lock_timer(std::int64_t ms) {
  struct itimerval t;
  std::memset(&t, 0, sizeof t);
  t.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  t.it_value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (t.it_value.tv_sec == 0 && t.it_value.tv_usec == 0) t.it_value.tv_usec = 1;
  t.it_interval.tv_usec = kRetickUs;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void disarm_lock_timer() {
  struct itimerval t;
  std::memset(&t, 0, sizeof t);
  setitimer(ITIMER_REAL, &t, nullptr);
}

// Takes a lock, queueing in the kernel (F_OFD_SETLKW) behind a conflicting
// holder for at most budget_ms: the wait ends the moment the lock is free,
// and a timer signal ends it at the deadline. A wait longer than kSlowWaitMs,
// or one that failed, is reported with the file's path.
LockResult lock_waiting(int fd, short type, std::int64_t offset, std::int64_t length, int budget_ms,
                        const std::string& path, bool report = true) {
  int err = fault_at(FileCall::Lock, path).error;
  if (err == 0) err = ofd_request(fd, type, offset, length);
  if (err == 0) return LockResult::Taken;
  if (err == EINVAL) return LockResult::Unsupported;  // no OFD locks here
  if (err != EAGAIN && err != EACCES && err != EINTR) return LockResult::Failed;
  if (budget_ms <= 0) return LockResult::Busy;
  install_lock_timer();
  const std::int64_t start = monotonic_ms();
  const std::int64_t deadline = start + budget_ms;
  arm_lock_timer(budget_ms);
  LockResult result = LockResult::Busy;
  for (;;) {
    struct flock fl = lock_request(type, offset, length);
    if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) {
      result = LockResult::Taken;
      break;
    }
    if (errno != EINTR) {
      result = errno == EINVAL ? LockResult::Unsupported : LockResult::Failed;
      break;
    }
    if (monotonic_ms() >= deadline) break;
  }
  disarm_lock_timer();
  const std::int64_t waited = monotonic_ms() - start;
  const bool taken = result == LockResult::Taken;
  if (report && (waited > kSlowWaitMs || !taken) && slow_lock_reporter) slow_lock_reporter(path, waited, taken);
  return result;
}

void unlock(int fd, std::int64_t offset, std::int64_t length) { ofd_request(fd, F_UNLCK, offset, length); }

// The parts of [offset, offset + length) not inside a range held by a RangeLock.
std::vector<Range> uncovered(const SharedFile& f, std::int64_t offset, std::int64_t length) {
  std::vector<Range> held;
  for (const Range& r : f.held_ranges)
    if (r.first < offset + length && offset < r.first + r.second) held.push_back(r);
  std::sort(held.begin(), held.end());
  std::vector<Range> gaps;
  std::int64_t at = offset;
  const std::int64_t end = offset + length;
  for (const Range& r : held) {
    if (r.first > at) gaps.emplace_back(at, r.first - at);
    at = std::max(at, r.first + r.second);
  }
  if (at < end) gaps.emplace_back(at, end - at);
  return gaps;
}

// Locks of one read or write: the uncovered parts of its range, all or none.
class DataLocks {
 public:
  // A wait of −1 is the limit of every lock, reported when slow; any other
  // is a bound of its own, which its caller tells of.
  DataLocks(const SharedFile& f, short type, std::int64_t offset, std::int64_t length, int wait_ms = -1)
      : fd_(f.handle) {
    if (length <= 0) return;
    for (const Range& gap : uncovered(f, offset, length)) {
      LockResult r = lock_waiting(fd_, type, gap.first, gap.second, wait_ms < 0 ? lock_wait_limit_ms : wait_ms,
                                  f.path, wait_ms < 0);
      if (r == LockResult::Unsupported) continue;
      if (r != LockResult::Taken) {
        ok_ = false;
        busy_ = r == LockResult::Busy;
        return;
      }
      taken_.push_back(gap);
    }
  }
  ~DataLocks() {
    for (const Range& gap : taken_) unlock(fd_, gap.first, gap.second);
  }
  DataLocks(const DataLocks&) = delete;
  DataLocks& operator=(const DataLocks&) = delete;
  bool ok() const { return ok_; }
  // Not had because another holder kept it past the wait (not a failure).
  bool busy() const { return busy_; }

 private:
  int fd_;
  bool ok_ = true;
  bool busy_ = false;
  std::vector<Range> taken_;
};

// pread until n bytes, the end of the file or an error (`failed`); returns
// the count read.
std::size_t pread_all(const std::string& path, int fd, void* buffer, std::size_t n, std::int64_t offset,
                      bool& failed) {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    const std::size_t want = n - done;
    const FaultAction fault = fault_at(FileCall::Read, path);
    ssize_t got = fault.error ? failed_call(fault.error)
                              : pread(fd, out + done, want,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
    // A regular file gives fewer bytes only at its end (the signals that
    // could cut a read short are read from a descriptor, and the lock timer
    // is off by now): asking again would only be told so.
    if (static_cast<std::size_t>(got) < want) break;
  }
  return done;
}

// pwrite of all n bytes (one call unless the system writes fewer); the count written.
std::size_t pwrite_all(const std::string& path, int fd, const void* data, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < n) {
    const FaultAction fault = fault_at(FileCall::Write, path);
    const std::size_t want = fault.short_write ? (n - done + 1) / 2 : n - done;
    ssize_t put = fault.error ? failed_call(fault.error)
                              : pwrite(fd, in + done, want, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

// write of all bytes to a descriptor (used for whole new files).
bool write_all(const std::string& path, int fd, std::string_view bytes) {
  return pwrite_all(path, fd, bytes.data(), bytes.size(), 0) == bytes.size();
}

// A locked positional read of raw bytes (the lock waited for as DataLocks says).
std::size_t locked_pread(SharedFile& f, void* buffer, std::size_t n, std::int64_t offset, int wait_ms = -1) {
  f.last_error = 0;
  if (offset < 0 || n == 0) return 0;
  if (!f.is_open()) {
    f.last_error = file_result::kNoStream;
    return 0;
  }
  DataLocks locks(f, F_RDLCK, offset, static_cast<std::int64_t>(n), wait_ms);
  if (!locks.ok()) {
    f.last_error = wait_ms >= 0 && locks.busy() ? file_result::kBusy : file_result::kRefused;
    return 0;
  }
  bool failed = false;
  std::size_t got = pread_all(f.path, f.handle, buffer, n, offset, failed);
  if (failed) f.last_error = file_result::kShortTransfer;
  return got;
}

// A write cut short at the end of the file (a full disk) would leave half a
// record there: the file is cut back to where the write began. Only when no
// other node can be writing beyond it (its lock taken without waiting) and
// the file still ends with these bytes; true when cut.
bool take_back_torn_tail(SharedFile& f, std::int64_t offset, std::int64_t end) {
  std::vector<Range> taken;
  bool free = true;
  for (const Range& gap : uncovered(f, end, kDenyWriteMarker - end)) {
    if (ofd_request(f.handle, F_WRLCK, gap.first, gap.second) != 0) {
      free = false;
      break;
    }
    taken.push_back(gap);
  }
  const bool cut = free && shared_size(f) == end && ftruncate(f.handle, static_cast<off_t>(offset)) == 0;
  for (const Range& gap : taken) unlock(f.handle, gap.first, gap.second);
  return cut;
}

// A locked write of n bytes at offset (at the end in mode 2); returns the count
// written and the offset just past the written bytes in `end`.
std::size_t locked_pwrite(SharedFile& f, const void* data, std::size_t n, std::int64_t offset, std::int64_t& end) {
  end = offset;
  f.last_error = 0;
  if (offset < 0 || n == 0) return 0;
  if (!f.is_open() || f.state < 2) {
    f.last_error = file_result::kNoStream;
    return 0;
  }
  if (f.state == 3) {
    // O_APPEND puts every write at the end; we are the only writer, so the
    // end does not move before our write.
    offset = shared_size(f);
    if (offset < 0) return 0;
  }
  DataLocks locks(f, F_WRLCK, offset, static_cast<std::int64_t>(n));
  if (!locks.ok()) {
    f.last_error = file_result::kRefused;
    return 0;
  }
  ++f.writes;
  std::size_t put = pwrite_all(f.path, f.handle, data, n, offset);
  if (put != n) {
    f.last_error = file_result::kShortTransfer;
    if (put > 0 && offset + static_cast<std::int64_t>(put) < kDenyWriteMarker &&
        take_back_torn_tail(f, offset, offset + static_cast<std::int64_t>(put)))
      put = 0;
  }
  end = offset + static_cast<std::int64_t>(put);
  return put;
}

int open_flags(int mode) {
  switch (mode) {
    case 0: return O_RDONLY;
    case 1: return O_RDWR;
    case 2: return O_RDWR | O_APPEND;
    default: return O_RDWR;  // mode 3 truncates only once it holds the file; mode 4 shares
  }
}

}  // namespace

SharedFile::~SharedFile() {
  if (handle >= 0) shared_close(*this);
}

int shared_open(SharedFile& f, int mode, bool binary, bool create) {
  if (f.handle >= 0) shared_close(f);
  if (mode < 0 || mode > kModeSharedWrite) return file_result::kNoSuchFile;
  int flags = open_flags(mode) | O_CLOEXEC;
  bool creation_available = true;
  bool sharing = true;
  int attempts = kOpenAttempts;
  while (attempts > 0) {
    int fd = open_file(f.path, flags, kNewFilePermissions);
    if (fd < 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (err == ENOENT || err == ENOTDIR) {
        if (create && creation_available) {
          flags |= O_CREAT;
          creation_available = false;
          ++attempts;  // the creation gets an attempt of its own
          continue;
        }
        f.state = 0;
        return file_result::kNoSuchFile;
      }
      if (err == EEXIST) {
        f.state = 0;
        return file_result::kExists;
      }
      if (err == EMFILE || err == ENFILE) {
        f.state = 0;
        return file_result::kTooManyOpen;
      }
      --attempts;  // refused (permissions and the like): try again at once
      continue;
    }
    if (mode >= 1 && mode <= 3 && sharing) {
      LockResult r = lock_waiting(fd, F_WRLCK, kDenyWriteMarker, 1, lock_wait_limit_ms / kOpenAttempts, f.path);
      if (r == LockResult::Unsupported) {
        sharing = false;  // as on a system without sharing: open plainly
      } else if (r != LockResult::Taken) {
        close(fd);
        --attempts;
        continue;
      }
    }
    // Truncate only now that other writers are kept out.
    if (mode == 3 && ftruncate(fd, 0) != 0) {
      close(fd);
      --attempts;
      continue;
    }
    f.handle = fd;
    f.state = static_cast<std::int16_t>(mode + 1);
    f.binary_mode = binary;
    f.position = 0;
    f.held_ranges.clear();
    return file_result::kOpen;
  }
  f.state = 0;
  return file_result::kRefused;
}

namespace {

// open(2) without waiting (a FIFO would hang the open; a regular file ignores
// O_NONBLOCK), kept only when what it opened is a regular file: a FIFO, a
// device or a directory is nothing the game reads or writes. The descriptor,
// or -1 with errno set (EINVAL for a file that is no regular file).
int open_if_regular(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open_file(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int shared_open_outside(SharedFile& f, bool binary) {
  if (f.handle >= 0) shared_close(f);
  f.state = 0;
  const int fd = open_if_regular(f.path, O_RDONLY | O_NOCTTY, 0);
  if (fd < 0) return errno == EMFILE || errno == ENFILE ? file_result::kTooManyOpen : file_result::kNoSuchFile;
  f.handle = fd;
  f.state = 1;
  f.binary_mode = binary;
  f.position = 0;
  f.held_ranges.clear();
  return file_result::kOpen;
}

void shared_close(SharedFile& f) {
  if (f.handle >= 0) close(f.handle);  // the last descriptor of the open: its locks go
  f.handle = -1;
  f.state = 0;
  f.held_ranges.clear();
}

int shared_switch_mode(SharedFile& f, int mode, bool binary, bool create) {
  f.saved_state = f.state;
  f.saved_binary_mode = f.binary_mode;
  if (!f.is_open()) return shared_open(f, mode, binary, create);
  f.saved_position = f.position;
  shared_close(f);
  return shared_open(f, mode, binary, false);
}

int shared_restore_mode(SharedFile& f) {
  shared_close(f);
  if (f.saved_state <= 0) return 0;  // it was closed: closed it stays
  int code = shared_open(f, f.saved_state - 1, f.saved_binary_mode, false);
  if (code != 0) return code;
  f.position = f.saved_position;
  return 0;
}

std::size_t shared_read(SharedFile& f, void* buffer, std::size_t n) {
  if (!f.is_open() || n == 0) return 0;
  auto* out = static_cast<char*>(buffer);
  if (f.binary_mode) {
    std::size_t got = locked_pread(f, out, n, f.position);
    f.position += static_cast<std::int64_t>(got);
    return got;
  }
  // Text: CR LF in the file reads as LF. One byte more is read so that a CR
  // at the end of the buffer can be paired with the LF after it.
  std::string raw(n + 1, '\0');
  std::size_t got = locked_pread(f, raw.data(), n + 1, f.position);
  std::size_t used = 0, kept = 0;
  while (kept < n && used < got) {
    if (raw[used] == '\r' && used + 1 < got && raw[used + 1] == '\n') ++used;
    out[kept++] = raw[used++];
  }
  f.position += static_cast<std::int64_t>(used);
  return kept;
}

std::size_t shared_write(SharedFile& f, const void* data, std::size_t n) {
  std::int64_t end = f.position;
  std::size_t put = locked_pwrite(f, data, n, f.position, end);
  f.position = end;
  return put;
}

std::size_t shared_write(SharedFile& f, std::string_view text) { return shared_write(f, text.data(), text.size()); }

void shared_seek(SharedFile& f, std::int64_t position) { f.position = std::max<std::int64_t>(position, 0); }

std::int64_t shared_tell(const SharedFile& f) { return f.position; }

std::int64_t shared_size(const SharedFile& f) {
  if (!f.is_open()) return -1;
  struct stat st;
  if (fstat(f.handle, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::size_t shared_pread(SharedFile& f, void* buffer, std::size_t n, std::int64_t offset) {
  return locked_pread(f, buffer, n, offset);
}

std::size_t shared_pread_within(SharedFile& f, void* buffer, std::size_t n, std::int64_t offset, int wait_ms) {
  return locked_pread(f, buffer, n, offset, std::max(wait_ms, 0));
}

std::size_t shared_pwrite(SharedFile& f, const void* data, std::size_t n, std::int64_t offset) {
  std::int64_t end = offset;
  return locked_pwrite(f, data, n, offset, end);
}

bool shared_read_line(SharedFile& f, std::string& line, std::size_t max) {
  line.clear();
  char chunk[256];
  bool any = false;
  std::size_t length = 0;  // bytes of the line before its LF
  char last = '\0';
  for (;;) {
    std::size_t got = locked_pread(f, chunk, sizeof chunk, f.position);
    if (got == 0) break;
    any = true;
    const void* lf = std::memchr(chunk, '\n', got);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk) : got;
    // Keep one byte beyond max: it may be the CR of a CR LF.
    if (line.size() <= max) line.append(chunk, std::min(take, max + 1 - line.size()));
    if (take > 0) last = chunk[take - 1];
    length += take;
    f.position += static_cast<std::int64_t>(take + (lf ? 1 : 0));
    if (lf) {
      if (last == '\r') --length;
      break;
    }
  }
  line.resize(std::min({line.size(), length, max}));
  return any;
}

bool shared_truncate(SharedFile& f, std::int64_t size) {
  if (!f.is_open() || f.state < 2 || size < 0) return false;
  ++f.writes;
  if (ftruncate(f.handle, static_cast<off_t>(size)) != 0) return false;
  f.position = std::min(f.position, size);
  return true;
}

RangeLock::RangeLock(SharedFile& f, std::int64_t offset, std::int64_t length, bool exclusive, int wait_ms)
    : file_(&f), fd_(f.handle), offset_(offset), length_(length) {
  if (!f.is_open() || offset < 0 || length <= 0) return;
  std::vector<Range> free_parts = uncovered(f, offset, length);
  if (free_parts.size() != 1 || free_parts.front() != Range(offset, length))
    return;  // overlaps a range already held on this open
  if (lock_waiting(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length, wait_ms < 0 ? lock_wait_limit_ms : wait_ms,
                   f.path, wait_ms < 0) != LockResult::Taken)
    return;
  f.held_ranges.emplace_back(offset, length);
  held_ = true;
}

RangeLock::~RangeLock() {
  if (!held_) return;
  // A close of the file has already released the lock and forgotten the range.
  auto& ranges = file_->held_ranges;
  auto it = std::find(ranges.begin(), ranges.end(), Range(offset_, length_));
  if (it == ranges.end() || file_->handle != fd_) return;
  ranges.erase(it);
  unlock(fd_, offset_, length_);
}

void set_lock_wait_limit_ms(int ms) { lock_wait_limit_ms = ms > 0 ? ms : kLockWaitLimitMs; }

void set_slow_lock_reporter(SlowLockReporter reporter) { slow_lock_reporter = std::move(reporter); }

bool try_lock_byte(SharedFile& f, std::int64_t offset) {
  return f.is_open() && fault_at(FileCall::Lock, f.path).error == 0 && ofd_request(f.handle, F_WRLCK, offset, 1) == 0;
}

ByteLock probe_byte(SharedFile& f, std::int64_t offset) {
  if (!f.is_open()) return ByteLock::Unknown;
  struct flock fl = lock_request(F_WRLCK, offset, 1);
  if (fcntl(f.handle, F_OFD_GETLK, &fl) != 0) return ByteLock::Unknown;
  return fl.l_type == F_UNLCK ? ByteLock::Free : ByteLock::HeldElsewhere;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_file_if_missing(const std::string& path, std::string_view bytes) {
  int fd = open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
  if (fd < 0) return false;
  bool ok = write_all(path, fd, bytes);
  ok = close(fd) == 0 && ok;
  return ok;
}

namespace {

// 16 hex digits from the kernel's random source: a name beside a file in a
// directory that others may write, which nobody can plant a link at first.
std::string unguessable_suffix() {
  unsigned char random[8] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      break;
  }
  if (got < sizeof random) {
    // No random source (a very old kernel): the clock's nanoseconds and the
    // process id, and O_EXCL still refuses whatever is planted there.
    const std::uint64_t mixed = static_cast<std::uint64_t>(monotonic_ns()) * 0x9E3779B97F4A7C15ull ^
                                static_cast<std::uint64_t>(getpid());
    std::memcpy(random, &mixed, sizeof random);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : random) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace

int open_regular_file(const std::string& path, int flags, int mode) {
  // No link is followed either: outside the data directory another account
  // may have planted one.
  return open_if_regular(path, flags | O_NOFOLLOW, static_cast<mode_t>(mode));
}

bool replace_file(const std::string& path, std::string_view bytes, const std::string& lock_path, int mode) {
  int lock_fd = open_regular_file(lock_path, O_RDWR | O_CREAT, kNewFilePermissions);
  if (lock_fd < 0) return false;
  LockResult locked = lock_waiting(lock_fd, F_WRLCK, 0, 1, lock_wait_limit_ms, lock_path);
  if (locked != LockResult::Taken && locked != LockResult::Unsupported) {
    close(lock_fd);
    return false;
  }
  // A new temporary file of its own beside the target (the rename stays on
  // one file system), under a name nobody can guess, created only where
  // nothing stands: a link planted there is never followed. The fault seam
  // knows it as "<target>.tmp".
  const std::string seam_name = path + ".tmp";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    temp = path + ".tmp." + unguessable_suffix();
    if (int e = fault_at(FileCall::Open, seam_name).error) {
      errno = e;
      break;
    }
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  bool ok = false;
  if (fd >= 0) {
    ok = write_all(seam_name, fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // rename replaces whatever stands at the target, a planted link too,
    // without following it.
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
  }
  close(lock_fd);  // releases the lock
  return ok;
}

bool rewrite_outside_file(const std::string& path, std::string_view bytes) {
  int fd = open_regular_file(path, O_RDWR | O_CREAT, kNewFilePermissions);
  if (fd < 0) return false;
  // Deny write, as a mode 3 open: truncated only once other writers are out.
  const LockResult r = lock_waiting(fd, F_WRLCK, kDenyWriteMarker, 1, lock_wait_limit_ms, path);
  bool ok = (r == LockResult::Taken || r == LockResult::Unsupported) && ftruncate(fd, 0) == 0 &&
            write_all(path, fd, bytes);
  ok = close(fd) == 0 && ok;
  return ok;
}

bool append_file(const std::string& path, std::string_view bytes) {
  int fd = open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, kNewFilePermissions);
  if (fd < 0) return false;
  ssize_t put;
  do {
    const FaultAction fault = fault_at(FileCall::Write, path);
    put = fault.error ? failed_call(fault.error)
                      : write(fd, bytes.data(), fault.short_write ? (bytes.size() + 1) / 2 : bytes.size());
  } while (put < 0 && errno == EINTR);
  close(fd);
  return put == static_cast<ssize_t>(bytes.size());
}

namespace {
short lock_type(LockKind kind) {
  return kind == LockKind::Read ? F_RDLCK : kind == LockKind::Write ? F_WRLCK : F_UNLCK;
}
}  // namespace

int request_ofd_lock(int fd, LockKind kind, std::int64_t offset, std::int64_t length, bool wait) {
  if (!wait) return ofd_request(fd, lock_type(kind), offset, length);
  struct flock fl = lock_request(lock_type(kind), offset, length);
  while (fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int ofd_lock_held_elsewhere(int fd, LockKind kind, std::int64_t offset, std::int64_t length) {
  struct flock fl = lock_request(lock_type(kind), offset, length);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -errno;
  return fl.l_type == F_UNLCK ? 0 : 1;
}

}  // namespace tav

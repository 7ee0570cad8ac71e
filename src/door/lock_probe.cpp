// The lock probe: a parent and a forked child, each with its own open of one
// probe file, take the game's kinds of lock in turn and check that the other
// sees them. They talk over two pipes, one line a step, each wait bounded by
// poll.
#define _FILE_OFFSET_BITS 64

#include "door/lock_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/clock.h"
#include "door/shared_file.h"

namespace tav {

namespace {

// The longest wait for the other process's step.
constexpr int kStepLimitMs = 10000;
// How soon a lock waited for must be had once it is free. Every lock wait of
// the game gives up after 3 seconds, a third of that for each attempt of an
// open; another node's update takes microseconds.
constexpr std::int64_t kHandOverLimitMs = 1000;
// How long the other process is given to queue behind a lock before it is freed.
constexpr int kQueueMs = 20;

// A record's bytes as each process writes it, told apart by the letter.
std::string record_of(char letter, std::int64_t size) { return std::string(static_cast<std::size_t>(size), letter); }

// Lock calls with the fault laid over them.
class Locks {
 public:
  Locks(int fd, ProbeFault fault) : fd_(fd), fault_(fault) {}

  // A request that never waits: 0 when done, else the errno.
  int set(LockKind kind, std::int64_t offset, std::int64_t length) {
    if (fault_ == ProbeFault::NoOfdLocks) return EINVAL;
    return request_ofd_lock(fd_, kind, offset, length);
  }
  void release(std::int64_t offset, std::int64_t length) { set(LockKind::Unlock, offset, length); }
  // Queues in the kernel until the lock is free: 0, or the errno.
  int wait(LockKind kind, std::int64_t offset, std::int64_t length) {
    if (fault_ == ProbeFault::NoOfdLocks) return EINVAL;
    return request_ofd_lock(fd_, kind, offset, length, true);
  }

  // 1 when another open holds a lock that conflicts with `kind`, 0 when none
  // does, −errno when it cannot be told.
  int held_elsewhere(LockKind kind, std::int64_t offset, std::int64_t length) {
    if (fault_ == ProbeFault::NoOfdLocks) return -EINVAL;
    if (fault_ == ProbeFault::LocksNotShared) return 0;
    return ofd_lock_held_elsewhere(fd_, kind, offset, length);
  }

  // Whether a lock request is refused because another open holds the bytes.
  bool kept_out(LockKind kind, std::int64_t offset, std::int64_t length) {
    if (fault_ == ProbeFault::LocksNotShared) return false;
    const int err = set(kind, offset, length);
    if (err == 0) release(offset, length);
    return err == EAGAIN || err == EACCES;
  }

 private:
  int fd_;
  ProbeFault fault_;
};

bool write_line(int fd, const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One line from the other process; nothing when it ended or took longer
// than the limit.
std::optional<std::string> read_line(int fd, int limit_ms) {
  std::string line;
  for (;;) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int ready = poll(&p, 1, limit_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

bool write_record(int fd, std::int64_t index, const std::string& bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(index * size)) == static_cast<ssize_t>(size);
}

std::string read_record(int fd, std::int64_t index, std::int64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const ssize_t n = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(index * size));
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

std::string no_locks_problem(int err) {
  if (err == EINVAL) {
    return "the file system has no open-file-description locks (F_OFD_SETLK fails with EINVAL); "
           "the game cannot share its files here";
  }
  return std::string("the file system refuses byte-range locks (") + std::strerror(err) +
         "); the game cannot share its files here";
}

constexpr const char* kNotShared =
    "a lock held by one process is not seen by another: the file system does not honour byte-range "
    "locks, and two nodes could tear a record or play one character twice";

// The child's part: its own open of the probe file; each step answers "ok"
// or "fail: why" and waits for the parent's next.
int child_steps(const std::string& path, const LockPlaces& at, ProbeFault fault, int in, int out) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    write_line(out, std::string("fail: the second process cannot open the probe file: ") + std::strerror(errno));
    return 1;
  }
  Locks locks(fd, fault);
  auto fail = [&](const std::string& why) {
    write_line(out, "fail: " + why);
    close(fd);
    return 1;
  };
  const std::int64_t rec = at.record_size;
  // The parent holds the data range and wrote record 1 under it.
  const int seen = locks.held_elsewhere(LockKind::Read, 0, at.data_bytes);
  if (seen < 0) return fail(no_locks_problem(-seen));
  if (seen == 0 || !locks.kept_out(LockKind::Write, rec, rec) || !locks.kept_out(LockKind::Read, rec, rec))
    return fail(kNotShared);
  write_line(out, "ok");
  if (read_line(in, kStepLimitMs) != "go") return fail("the first process stopped");

  // The parent let the data range go and holds the marker and a presence byte.
  if (locks.set(LockKind::Read, rec, rec) != 0) return fail("a released lock still keeps the other process out");
  const std::string first = read_record(fd, 1, rec);
  locks.release(rec, rec);
  if (first != record_of('A', rec)) {
    return fail("a record written under a lock does not read back whole in another process");
  }
  if (locks.held_elsewhere(LockKind::Write, at.deny_write_marker, 1) != 1 ||
      !locks.kept_out(LockKind::Write, at.deny_write_marker, 1) ||
      locks.held_elsewhere(LockKind::Write, at.presence_byte, 1) != 1 ||
      !locks.kept_out(LockKind::Write, at.presence_byte, 1)) {
    return fail(kNotShared);
  }
  if (locks.set(LockKind::Write, 2 * rec, rec) != 0) return fail("a free record's lock cannot be taken");
  const bool written = write_record(fd, 2, record_of('B', rec));
  locks.release(2 * rec, rec);
  if (!written) return fail(std::string("a record cannot be written under its lock: ") + std::strerror(errno));
  write_line(out, "ok");
  if (read_line(in, kStepLimitMs) != "go") return fail("the first process stopped");

  // The parent still holds the presence byte: wait for it in the kernel, as
  // a node waits for a record another is writing, and tell when it was had.
  write_line(out, "waiting");
  if (const int err = locks.wait(LockKind::Write, at.presence_byte, 1); err != 0) {
    return fail(std::string("a lock cannot be waited for (") + std::strerror(err) + ")");
  }
  const std::int64_t had = monotonic_ns();
  // The parent released everything else before: each lock is free at once.
  if (locks.set(LockKind::Write, at.deny_write_marker, 1) != 0 || locks.set(LockKind::Write, 0, at.data_bytes) != 0) {
    return fail("a released lock still keeps the other process out");
  }
  close(fd);
  write_line(out, "ok " + std::to_string(had));
  return 0;
}

}  // namespace

ProbeFault probe_fault_for_tests() {
#ifdef TAV_TEST_PROBE_FAULT
  const char* v = std::getenv("TAVRENOTH_LOCK_PROBE_FAULT");
  const std::string fault = v ? v : "";
  if (fault == "no-ofd-locks") return ProbeFault::NoOfdLocks;
  if (fault == "locks-not-shared") return ProbeFault::LocksNotShared;
#endif
  return ProbeFault::None;
}

LockProbe probe_locks(const std::string& dir, const LockPlaces& at, ProbeFault fault) {
  LockProbe result;
  const std::string path = dir + "/.tavrenoth-check." + std::to_string(getpid());
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    result.problem = "cannot make a probe file in " + dir + ": " + std::strerror(errno);
    return result;
  }
  const std::int64_t rec = at.record_size;
  Locks locks(fd, fault);
  pid_t child = -1;
  int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
  // A child that died leaves a closed pipe: a write to it must fail, not end
  // this process.
  struct sigaction ignore_pipe {
  }, old_pipe{};
  ignore_pipe.sa_handler = SIG_IGN;
  sigemptyset(&ignore_pipe.sa_mask);
  sigaction(SIGPIPE, &ignore_pipe, &old_pipe);
  auto finish = [&](std::string problem) {
    for (int p : {to_child[1], from_child[0]}) {
      if (p >= 0) close(p);  // the child, if still waiting, sees the end
    }
    if (child > 0) {
      if (!problem.empty() && waitpid(child, nullptr, WNOHANG) == 0) kill(child, SIGKILL);
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    close(fd);
    unlink(path.c_str());
    sigaction(SIGPIPE, &old_pipe, nullptr);
    result.problem = std::move(problem);
    result.fit = result.problem.empty();
    return result;
  };

  if (const int err = locks.set(LockKind::Write, 0, at.data_bytes); err != 0) return finish(no_locks_problem(err));
  if (!write_record(fd, 1, record_of('A', rec))) {
    return finish(std::string("cannot write a record to the probe file: ") + std::strerror(errno));
  }
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    return finish(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  child = fork();
  if (child < 0) return finish(std::string("cannot start a second process: ") + std::strerror(errno));
  if (child == 0) {
    close(to_child[1]);
    close(from_child[0]);
    _exit(child_steps(path, at, fault, to_child[0], from_child[1]));
  }
  close(to_child[0]);
  close(from_child[1]);
  to_child[0] = from_child[1] = -1;

  // Each answer of the child: "" when it is `expected` (what follows it in
  // `rest`), else the problem.
  auto answer = [&](std::string_view expected = "ok", std::string* rest = nullptr) -> std::string {
    auto line = read_line(from_child[0], kStepLimitMs);
    if (!line) return "the second process did not answer within 10 seconds (a lock call hung?)";
    if (line->starts_with(expected)) {
      if (rest) *rest = line->substr(expected.size());
      return "";
    }
    return line->starts_with("fail: ") ? line->substr(6) : *line;
  };

  if (auto problem = answer(); !problem.empty()) return finish(problem);
  result.passed.push_back("a lock on the data range keeps a second process out of its records");
  locks.release(0, at.data_bytes);
  if (locks.set(LockKind::Write, at.deny_write_marker, 1) != 0 ||
      locks.set(LockKind::Write, at.presence_byte, 1) != 0) {
    return finish("the deny-write marker or a presence byte cannot be locked");
  }
  write_line(to_child[1], "go");
  if (auto problem = answer(); !problem.empty()) return finish(problem);
  result.passed.push_back("a released lock is free at once for the other process");
  result.passed.push_back("a record written under its lock reads back whole in the other process");
  result.passed.push_back("the deny-write marker and a presence byte keep the other process out");

  if (locks.set(LockKind::Read, 2 * rec, rec) != 0)
    return finish("a record's lock cannot be had after the other process let it go");
  const std::string second = read_record(fd, 2, rec);
  locks.release(2 * rec, rec);
  if (second != record_of('B', rec)) return finish("a record written by the other process does not read back whole");
  result.passed.push_back("both processes' records read back whole in the other");
  locks.release(at.deny_write_marker, 1);
  write_line(to_child[1], "go");
  if (auto problem = answer("waiting"); !problem.empty()) return finish(problem);
  // Give the child time to queue behind the lock; it must not get it meanwhile.
  struct pollfd queued {
    from_child[0], POLLIN, 0
  };
  if (poll(&queued, 1, kQueueMs) > 0) {
    const auto line = read_line(from_child[0], kStepLimitMs);
    if (line && line->starts_with("fail: ")) return finish(line->substr(6));
    return finish(kNotShared);  // it had a lock this process still holds
  }
  const std::int64_t freed = monotonic_ns();
  locks.release(at.presence_byte, 1);
  std::string had;
  if (auto problem = answer("ok ", &had); !problem.empty()) return finish(problem);
  const std::int64_t hand_over_us = std::max<std::int64_t>(0, (std::atoll(had.c_str()) - freed) / 1000);
  const std::string after =
      std::to_string(hand_over_us / 1000) + "." + std::to_string(hand_over_us % 1000 / 100) + " ms";
  if (hand_over_us > kHandOverLimitMs * 1000) {
    return finish("a lock waited for was had only " + after +
                  " after it was free; the game gives up a lock wait after 3 seconds, so callers would be thrown "
                  "out while others write");
  }
  result.passed.push_back("a lock waited for is had as soon as it is free (after " + after + ")");
  return finish("");
}

std::optional<MountInfo> find_mount(std::string_view mountinfo, const std::string& path) {
  // Mount points escape blanks and the like as \ooo.
  auto unescape = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 3 < s.size()) {
        const std::string digits = s.substr(i + 1, 3);
        if (digits.find_first_not_of("01234567") == std::string::npos) {
          out += static_cast<char>(std::stoi(digits, nullptr, 8));
          i += 3;
          continue;
        }
      }
      out += s[i];
    }
    return out;
  };
  auto contains = [](const std::string& mount, const std::string& p) {
    if (mount == "/") return true;
    return p == mount || (p.starts_with(mount) && p[mount.size()] == '/');
  };
  std::optional<MountInfo> best;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (f.size() < 6 || dash + 2 >= f.size()) continue;
    MountInfo m{unescape(f[4]), f[dash + 1], f[dash + 2], f[5]};
    if (dash + 3 < f.size()) m.options += "," + f[dash + 3];
    // Later mounts cover earlier ones at the same place.
    if (contains(m.mount_point, path) && (!best || m.mount_point.size() >= best->mount_point.size())) best = m;
  }
  return best;
}

std::optional<MountInfo> mount_of(const std::string& path) {
  std::error_code ec;
  const std::string real = std::filesystem::canonical(path, ec).string();
  if (ec) return std::nullopt;
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return find_mount(text.str(), real);
}

namespace {

bool has_option(const std::string& options, std::string_view option) {
  std::istringstream in(options);
  for (std::string o; std::getline(in, o, ',');) {
    if (o == option) return true;
  }
  return false;
}

}  // namespace

std::string mount_lock_problem(const MountInfo& m) {
  if (m.type == "nfs" || m.type == "nfs4") {
    for (const char* local : {"nolock", "local_lock=all", "local_lock=posix"}) {
      if (has_option(m.options, local)) {
        return std::string("the NFS mount ") + m.mount_point + " keeps its locks on this machine (" + local +
               "): nodes on other machines would not see them; mount it with locking (NFSv4, or NFSv3 with " +
               "the lock manager and local_lock=none)";
      }
    }
  }
  if ((m.type == "cifs" || m.type == "smb3") && has_option(m.options, "nobrl")) {
    return "the SMB mount " + m.mount_point +
           " does not send byte-range locks to the server (nobrl): nodes on other machines would not see them";
  }
  return "";
}

bool is_network_mount(const MountInfo& m) {
  for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "ceph", "glusterfs", "9p", "lustre", "afs", "ocfs2", "gfs2"}) {
    if (m.type == t) return true;
  }
  return m.type.starts_with("fuse.") || m.source.find(':') != std::string::npos || m.source.starts_with("//");
}

}  // namespace tav

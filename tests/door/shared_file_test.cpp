// Shared data files: result codes, deny-write sharing between processes,
// switching modes, whole records under concurrent writers, and range locks.
#include "door/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace tav {
namespace {

namespace fs = std::filesystem;

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tav_shared_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Refusals here come from holders that never let go: a short limit
    // keeps the waits for them short.
    set_lock_wait_limit_ms(300);
  }
  void TearDown() override {
    set_lock_wait_limit_ms(0);
    set_slow_lock_reporter(nullptr);
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

// Runs `body` in a child process and returns its pid; the child's exit code is
// 0 when the body returns true.
pid_t spawn(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

// Waits for a child and tells whether it exited with 0.
bool child_succeeded(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether another open of the file would be refused a lock of `type` on the range.
bool range_locked(const std::string& file, short type, off_t offset, off_t length) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  int rc = fcntl(fd, F_OFD_GETLK, &fl);
  close(fd);
  return rc == 0 && fl.l_type != F_UNLCK;
}

TEST_F(SharedFileTest, OpenResultCodes) {
  struct Case {
    const char* what;
    const char* existing;  // nullptr: the file is missing
    const char* name;
    int mode;
    bool create;
    int code;
    int state;
    const char* after;  // nullptr: still missing
  };
  const Case cases[] = {
      {"missing, read, no create", nullptr, "F", 0, false, -3, 0, nullptr},
      {"missing, truncate, no create", nullptr, "F", 3, false, -3, 0, nullptr},
      {"missing, truncate, create", nullptr, "F", 3, true, 0, 4, ""},
      {"existing, truncate", "abc", "F", 3, false, 0, 4, ""},
      {"missing, read-write, create", nullptr, "F", 1, true, 0, 2, ""},
      {"existing, read-write keeps", "abc", "F", 1, false, 0, 2, "abc"},
      {"existing, append keeps", "abc", "F", 2, false, 0, 3, "abc"},
      {"missing directory, create", nullptr, "NODIR/F", 1, true, -3, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("F"));
    if (c.existing) put("F", c.existing);
    SharedFile f(path(c.name));
    EXPECT_EQ(shared_open(f, c.mode, true, c.create), c.code);
    EXPECT_EQ(f.state, c.state);
    EXPECT_EQ(f.is_open(), c.code == 0);
    if (c.after)
      EXPECT_EQ(get(c.name), c.after);
    else
      EXPECT_FALSE(path_exists(path(c.name)));
    shared_close(f);
    EXPECT_EQ(f.state, 0);
    EXPECT_EQ(f.handle, -1);
  }
}

TEST_F(SharedFileTest, WriterInAnotherProcessRefusesWritersButNotReaders) {
  put("CHARACS", "record");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = spawn([&] {
    SharedFile held(path("CHARACS"));
    if (shared_open(held, 1, true, false) != 0) return false;
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) return false;
    return read(release[0], &c, 1) == 1;  // hold the file until told
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  SharedFile writer(path("CHARACS"));
  EXPECT_EQ(shared_open(writer, 1, true, false), -5);
  EXPECT_EQ(writer.state, 0);
  EXPECT_EQ(shared_open(writer, 3, true, true), -5);
  EXPECT_EQ(get("CHARACS"), "record") << "a refused truncating open must not empty the file";

  SharedFile reader(path("CHARACS"));
  ASSERT_EQ(shared_open(reader, 0, true, false), 0);
  char buffer[6];
  EXPECT_EQ(shared_read(reader, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "record");

  ASSERT_EQ(write(release[1], "x", 1), 1);
  ASSERT_TRUE(child_succeeded(child));
  EXPECT_EQ(shared_open(writer, 1, true, false), 0);

  // Two opens in one process are two holders too.
  SharedFile second(path("CHARACS"));
  EXPECT_EQ(shared_open(second, 2, true, false), -5);
  shared_close(writer);
  EXPECT_EQ(shared_open(second, 2, true, false), 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(SharedFileTest, SwitchAndRestoreKeepModeAndPosition) {
  put("CHARACS", "0123456789");
  SharedFile f(path("CHARACS"));
  ASSERT_EQ(shared_open(f, 0, true, false), 0);
  char buffer[4];
  ASSERT_EQ(shared_read(f, buffer, 4), 4u);

  ASSERT_EQ(shared_switch_mode(f, 1, true, false), 0);
  EXPECT_EQ(f.state, 2);
  EXPECT_EQ(shared_pwrite(f, "XY", 2, 8), 2u);
  shared_seek(f, 0);
  EXPECT_EQ(shared_write(f, "ab"), 2u);

  ASSERT_EQ(shared_restore_mode(f), 0);
  EXPECT_EQ(f.state, 1);
  EXPECT_TRUE(f.binary_mode);
  EXPECT_EQ(shared_tell(f), 4);
  ASSERT_EQ(shared_read(f, buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "45");
  EXPECT_EQ(get("CHARACS"), "ab234567XY");
  EXPECT_FALSE(range_locked(path("CHARACS"), F_WRLCK, kDenyWriteMarker, 1)) << "mode 0 holds no writer lock";
}

TEST_F(SharedFileTest, TextLinesAcceptLfAndCrLfAndCutLongLines) {
  put("MOTD", "one\r\ntwo\nlonger line\r\n\nlast");
  SharedFile f(path("MOTD"));
  ASSERT_EQ(shared_open(f, 0, false, false), 0);
  std::string line;
  for (const char* expected : {"one", "two", "longe", "", "last"}) {
    ASSERT_TRUE(shared_read_line(f, line, 5));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(shared_read_line(f, line, 5));

  shared_seek(f, 0);
  char buffer[8];
  ASSERT_EQ(shared_read(f, buffer, 8), 8u);
  EXPECT_EQ(std::string(buffer, 8), "one\ntwo\n") << "text reads turn CR LF into LF";
  EXPECT_EQ(shared_tell(f), 9);
}

TEST_F(SharedFileTest, AppendModeWritesAtTheEnd) {
  put("LOG", "abc");
  SharedFile f(path("LOG"));
  ASSERT_EQ(shared_open(f, 2, false, false), 0);
  EXPECT_EQ(shared_write(f, "de\n"), 3u);
  EXPECT_EQ(shared_tell(f), 6);
  EXPECT_EQ(shared_pwrite(f, "f", 1, 0), 1u);
  EXPECT_EQ(get("LOG"), "abcde\nf");
}

TEST_F(SharedFileTest, ReadOnlyOpenRefusesWrites) {
  put("MONSTERS", "abc");
  SharedFile f(path("MONSTERS"));
  ASSERT_EQ(shared_open(f, 0, true, false), 0);
  EXPECT_EQ(shared_write(f, "x"), 0u);
  EXPECT_FALSE(shared_truncate(f));
  EXPECT_EQ(get("MONSTERS"), "abc");
}

TEST_F(SharedFileTest, ConcurrentRewritesAreNeverReadHalf) {
  constexpr std::size_t kRecord = 183;
  constexpr std::int64_t kOffset = 4096 - 91;  // across a page boundary
  constexpr int kIterations = 20000;
  put("CHARACS", std::string(kOffset, '.') + std::string(kRecord, 'A'));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = spawn([&] {
    SharedFile f(path("CHARACS"));
    if (shared_open(f, 1, true, false) != 0) return false;
    if (write(ready[1], "r", 1) != 1) return false;
    std::string a(kRecord, 'A'), b(kRecord, 'B');
    for (int i = 0; i < kIterations; ++i) {
      const std::string& r = i % 2 ? a : b;
      if (shared_pwrite(f, r.data(), kRecord, kOffset) != kRecord) return false;
    }
    return true;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  SharedFile f(path("CHARACS"));
  ASSERT_EQ(shared_open(f, 0, true, false), 0);
  int torn = 0;
  char record[kRecord];
  for (int i = 0; i < kIterations; ++i) {
    ASSERT_EQ(shared_pread(f, record, kRecord, kOffset), kRecord);
    if (std::count(record, record + kRecord, record[0]) != static_cast<long>(kRecord)) ++torn;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(child_succeeded(writer));
  close(ready[0]);
  close(ready[1]);
}

TEST_F(SharedFileTest, ReadsAndWritesInsideARangeLockKeepIt) {
  struct Case {
    const char* what;
    bool write;
    std::int64_t offset, length;
  };
  const Case cases[] = {
      {"read inside", false, 10, 10},
      {"write inside", true, 50, 10},
      {"read across its end", false, 90, 20},
      {"write across its end", true, 95, 10},
  };
  put("GOLD", std::string(200, '0'));
  SharedFile f(path("GOLD"));
  ASSERT_EQ(shared_open(f, 1, true, false), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      RangeLock lock(f, 0, 100);
      ASSERT_TRUE(lock.held());
      char buffer[32] = {};
      std::size_t n = static_cast<std::size_t>(c.length);
      EXPECT_EQ(c.write ? shared_pwrite(f, buffer, n, c.offset) : shared_pread(f, buffer, n, c.offset), n);
      // Still exclusive over its whole range; the bytes beyond it are free again.
      EXPECT_TRUE(range_locked(path("GOLD"), F_RDLCK, 0, 100));
      EXPECT_TRUE(range_locked(path("GOLD"), F_RDLCK, c.offset, 1));
      EXPECT_FALSE(range_locked(path("GOLD"), F_WRLCK, 100, 100));
      RangeLock overlapping(f, 50, 100);
      EXPECT_FALSE(overlapping.held());
    }
    EXPECT_FALSE(range_locked(path("GOLD"), F_WRLCK, 0, 100));
  }
  EXPECT_TRUE(range_locked(path("GOLD"), F_WRLCK, kDenyWriteMarker, 1)) << "the open's own lock survives";
}

TEST_F(SharedFileTest, RangeLockedIncrementsAreNeverLost) {
  constexpr int kIncrements = 1000;
  put("GOLD", std::string(4, '\0'));
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  auto increment_all = [&] {
    close(start[1]);
    char c;
    if (read(start[0], &c, 1) != 0) return false;  // both start when the gate closes
    SharedFile f(path("GOLD"));
    for (int i = 0; i < kIncrements; ++i) {
      int tries = 0;
      while (shared_open(f, 1, true, false) != 0)
        if (++tries == 100) return false;
      RangeLock lock(f, 0, 4);
      if (!lock.held()) return false;
      std::uint32_t count = 0;
      if (shared_pread(f, &count, 4, 0) != 4) return false;
      ++count;
      if (shared_pwrite(f, &count, 4, 0) != 4) return false;
      shared_close(f);
    }
    return true;
  };
  pid_t first = spawn(increment_all);
  pid_t second = spawn(increment_all);
  close(start[0]);
  close(start[1]);
  EXPECT_TRUE(child_succeeded(first));
  EXPECT_TRUE(child_succeeded(second));
  std::string bytes = get("GOLD");
  std::uint32_t count = 0;
  ASSERT_EQ(bytes.size(), 4u);
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 2u * kIncrements);
}

TEST_F(SharedFileTest, WholeFileHelpers) {
  EXPECT_TRUE(is_directory(dir_));
  EXPECT_FALSE(is_directory(path("MESS")));
  EXPECT_FALSE(path_exists(path("MESS")));

  EXPECT_TRUE(create_file_if_missing(path("MESS"), "first"));
  EXPECT_FALSE(create_file_if_missing(path("MESS"), "second"));
  EXPECT_EQ(get("MESS"), "first");

  EXPECT_TRUE(replace_file(path("MESS"), "replaced", path("MESS.LCK")));
  EXPECT_EQ(get("MESS"), "replaced");
  EXPECT_TRUE(path_exists(path("MESS.LCK")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no temporary file left";

  EXPECT_TRUE(append_file(path("TAVREERR"), "one\n"));
  EXPECT_TRUE(append_file(path("TAVREERR"), "two\n"));
  EXPECT_EQ(get("TAVREERR"), "one\ntwo\n");
  EXPECT_FALSE(append_file(path("NODIR/TAVREERR"), "x"));
}

TEST_F(SharedFileTest, NewFilesAreTheAccountsOwnAndTheBulletinsEverybodys) {
  const mode_t old_mask = umask(022);  // the usual one, which would let everybody read
  auto mode = [this](const std::string& name) {
    return static_cast<unsigned>(fs::status(path(name)).permissions()) & 0777u;
  };
  SharedFile created(path("PLAYERS"));
  ASSERT_EQ(shared_open(created, 3, true, true), 0);
  shared_close(created);
  EXPECT_TRUE(create_file_if_missing(path("WIZPASS"), "PASSWORD\n"));
  EXPECT_TRUE(append_file(path("TAVREERR"), "entry\n"));
  EXPECT_TRUE(replace_file(path("MESS"), "news", path("MESS.LCK")));
  for (const char* name : {"PLAYERS", "WIZPASS", "TAVREERR", "MESS", "MESS.LCK"}) EXPECT_EQ(mode(name), 0600u) << name;

  // A bulletin is for the BBS to show; a leftover temporary file lends it no mode.
  put("BULLETIN.TXT.tmp", "old");
  fs::permissions(path("BULLETIN.TXT.tmp"), fs::perms(0666));
  EXPECT_TRUE(replace_file(path("BULLETIN.TXT"), "scores", path("BULLETIN.TXT.LCK"), kPublicFileMode));
  EXPECT_EQ(mode("BULLETIN.TXT"), 0644u);
  EXPECT_EQ(get("BULLETIN.TXT"), "scores");
  umask(old_mask);
}

// Outside the data directory others may plant things at the names the game
// writes: a link at a lock's name or at a file rewritten in place is never
// followed, a FIFO never hangs the writer, and the temporary file's name is
// not one that can be planted before.
TEST_F(SharedFileTest, PlantedLinksAndFifosAreNeverWrittenThrough) {
  put("PRECIOUS", "keep");
  struct Planted {
    const char* what;
    std::function<void(const std::string& name)> plant;
  };
  const Planted plants[] = {
      {"a link to a file", [this](const std::string& name) { fs::create_symlink(path("PRECIOUS"), path(name)); }},
      {"a link to nothing", [this](const std::string& name) { fs::create_symlink(path("CREATED"), path(name)); }},
      {"a FIFO", [this](const std::string& name) { ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0); }},
  };
  for (const Planted& p : plants) {
    SCOPED_TRACE(p.what);
    p.plant("OUT.LCK");
    EXPECT_FALSE(replace_file(path("OUT.TXT"), "scores", path("OUT.LCK"), kPublicFileMode));
    p.plant("points1.dor");
    EXPECT_FALSE(rewrite_outside_file(path("points1.dor"), "1\r\n"));
    p.plant("TAVREERR");
    EXPECT_FALSE(append_file(path("TAVREERR"), "entry\n"));
    EXPECT_EQ(get("PRECIOUS"), "keep");
    EXPECT_FALSE(fs::exists(path("CREATED")));
    EXPECT_FALSE(fs::exists(path("OUT.TXT")));
    fs::remove(path("OUT.LCK"));
    fs::remove(path("points1.dor"));
    fs::remove(path("TAVREERR"));
  }
  // The names a temporary file had before: planted links stay as they were.
  fs::create_symlink(path("PRECIOUS"), path("OUT.TXT.tmp"));
  fs::create_symlink(path("CREATED"), path("OUT.TXT.tmp.0"));
  EXPECT_TRUE(replace_file(path("OUT.TXT"), "scores", path("OUT.LCK"), kPublicFileMode));
  EXPECT_TRUE(rewrite_outside_file(path("points1.dor"), "1\r\n"));
  EXPECT_EQ(get("OUT.TXT"), "scores");
  EXPECT_EQ(get("points1.dor"), "1\r\n");
  EXPECT_EQ(get("PRECIOUS"), "keep");
  EXPECT_FALSE(fs::exists(path("CREATED")));
  // A link standing at the target itself is replaced, not written through.
  fs::create_symlink(path("PRECIOUS"), path("LINKED.TXT"));
  EXPECT_TRUE(replace_file(path("LINKED.TXT"), "scores", path("OUT.LCK"), kPublicFileMode));
  EXPECT_FALSE(fs::is_symlink(path("LINKED.TXT")));
  EXPECT_EQ(get("PRECIOUS"), "keep");
}

// A holder that never lets go: the read and the write wait the limit, fail
// with their own code (never taken for the end of the file), and the wait is
// reported.
TEST_F(SharedFileTest, ALockNotHadWithinTheLimitIsAFailureNotTheEnd) {
  put("CHARACS", std::string(40, 'x'));
  set_lock_wait_limit_ms(50);
  std::vector<std::string> reported;
  set_slow_lock_reporter([&](const std::string& file, std::int64_t waited_ms, bool taken) {
    reported.push_back(file + (taken ? " taken" : " refused"));
    EXPECT_GE(waited_ms, 50);
  });
  SharedFile holder(path("CHARACS"));
  ASSERT_EQ(shared_open(holder, kModeSharedWrite, true, false), 0);
  RangeLock held(holder, 0, 20);
  ASSERT_TRUE(held.held());

  SharedFile other(path("CHARACS"));
  ASSERT_EQ(shared_open(other, kModeSharedWrite, true, false), 0);
  char buffer[10];
  EXPECT_EQ(shared_pread(other, buffer, sizeof buffer, 5), 0u);
  EXPECT_EQ(other.last_error, file_result::kRefused);
  EXPECT_EQ(shared_pwrite(other, "yy", 2, 10), 0u);
  EXPECT_EQ(other.last_error, file_result::kRefused);
  EXPECT_EQ(get("CHARACS"), std::string(40, 'x'));
  // Bytes beyond the held range are free, and the end of the file is no failure.
  EXPECT_EQ(shared_pread(other, buffer, sizeof buffer, 35), 5u);
  EXPECT_EQ(other.last_error, 0);
  EXPECT_EQ(reported, (std::vector<std::string>{path("CHARACS") + " refused", path("CHARACS") + " refused"}));
}

// A shared-write open keeps no marker: several opens write at once, each
// under the lock of its own bytes, and none of them reopens.
TEST_F(SharedFileTest, SharedWriteOpensWriteSideBySide) {
  put("CHARACS", "aaaabbbb");
  SharedFile one(path("CHARACS")), two(path("CHARACS"));
  ASSERT_EQ(shared_open(one, kModeSharedWrite, true, false), 0);
  ASSERT_EQ(shared_open(two, kModeSharedWrite, true, false), 0);
  EXPECT_EQ(shared_pwrite(one, "AAAA", 4, 0), 4u);
  EXPECT_EQ(shared_pwrite(two, "BBBB", 4, 4), 4u);
  EXPECT_EQ(get("CHARACS"), "AAAABBBB");
  EXPECT_FALSE(range_locked(path("CHARACS"), F_WRLCK, kDenyWriteMarker, 1));
  SharedFile writer(path("CHARACS"));
  EXPECT_EQ(shared_open(writer, 1, true, false), 0) << "a deny-write open still gets in";
}

// A byte lock is taken without waiting, seen from any other open (of this
// process or another), never from its own, and gone with its open.
TEST_F(SharedFileTest, ByteLocksAreTakenWithoutWaitingAndSeenFromOtherOpens) {
  put("CHARACS", "");
  SharedFile mine(path("CHARACS")), probe(path("CHARACS"));
  ASSERT_EQ(shared_open(mine, kModeSharedWrite, true, false), 0);
  ASSERT_EQ(shared_open(probe, kModeSharedWrite, true, false), 0);
  const std::int64_t at = 0x50000000 + 7;
  EXPECT_EQ(probe_byte(probe, at), ByteLock::Free);
  ASSERT_TRUE(try_lock_byte(mine, at));
  EXPECT_EQ(probe_byte(probe, at), ByteLock::HeldElsewhere);
  EXPECT_EQ(probe_byte(mine, at), ByteLock::Free) << "its own lock never counts";
  EXPECT_FALSE(try_lock_byte(probe, at));
  EXPECT_EQ(probe_byte(probe, at + 1), ByteLock::Free);

  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = spawn([&] {
    close(mine.handle);  // the child's copy of the descriptor would keep the lock alive
    SharedFile other(path("CHARACS"));
    if (shared_open(other, kModeSharedWrite, true, false) != 0) return false;
    bool ok = probe_byte(other, at) == ByteLock::HeldElsewhere && !try_lock_byte(other, at);
    char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) return false;
    return read(release[0], &c, 1) == 1 && try_lock_byte(other, at);
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y') << "another process sees the lock";
  shared_close(mine);
  EXPECT_EQ(probe_byte(probe, at), ByteLock::Free) << "gone with its open";
  ASSERT_EQ(write(release[1], "x", 1), 1);
  EXPECT_TRUE(child_succeeded(child)) << "and another process may take it";
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace tav

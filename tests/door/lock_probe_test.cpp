// The lock probe in a real directory, with the faults it is made to meet, and
// the mount table's word on where locks reach.
#include "door/lock_probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

constexpr LockPlaces kPlaces{183, 180 * 183, 0x40000000, 0x50000000};

// The tests use this to check that a probe leaves no files of its own behind.
bool is_empty(const std::string& dir) { return fs::is_empty(dir); }

TEST(LockProbe, ProvesAFitDirectoryAndLeavesNothingBehind) {
  TempDir dir;
  write_bytes(dir / "CHARACS", "left alone");
  // The existing CHARACS file must come through byte for byte, and removing it must leave the
  // directory empty.
  const LockProbe probe = probe_locks(dir.path(), kPlaces);
  EXPECT_TRUE(probe.fit) << probe.problem;
  EXPECT_EQ(probe.problem, "");
  EXPECT_EQ(probe.passed.size(), 5u);
  EXPECT_EQ(read_bytes(dir / "CHARACS"), "left alone");
  fs::remove(dir / "CHARACS");
  EXPECT_TRUE(is_empty(dir.path()));
}

TEST(LockProbe, SaysPlainlyWhenLocksFail) {
  struct Case {
    ProbeFault fault;
    std::string problem_begins;
    std::size_t passed;
  };
  // Each injected fault must make the probe unfit, give a message with a fixed opening, record no
  // passed checks and still leave the directory empty.
  const Case cases[] = {
      {ProbeFault::NoOfdLocks, "the file system has no open-file-description locks (F_OFD_SETLK fails with EINVAL)", 0},
      {ProbeFault::LocksNotShared, "a lock held by one process is not seen by another", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem_begins);
    TempDir dir;
    const LockProbe probe = probe_locks(dir.path(), kPlaces, c.fault);
    EXPECT_FALSE(probe.fit);
    EXPECT_TRUE(probe.problem.starts_with(c.problem_begins)) << probe.problem;
    EXPECT_EQ(probe.passed.size(), c.passed);
    EXPECT_TRUE(is_empty(dir.path()));
  }
  // A directory that does not exist fails at the first step, making the probe file, and the
  // message names the path.
  const LockProbe nowhere = probe_locks("/nonexistent/tavrenoth", kPlaces);
  EXPECT_FALSE(nowhere.fit);
  EXPECT_TRUE(nowhere.problem.starts_with("cannot make a probe file in /nonexistent/tavrenoth: ")) << nowhere.problem;
}

TEST(LockProbe, MountTableTellsWhereLocksReach) {
  // The lines follow the Linux mountinfo layout: IDs, device, root, mount point, options, optional
  // fields, a dash, then type, source and superblock options. The space in a mount point is
  // written as \040.
  const std::string mountinfo =
      "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "30 22 0:40 / /srv/v3 rw,relatime shared:9 - nfs fs1:/export/v3 rw,vers=3,nolock,local_lock=all\n"
      "31 22 0:41 / /srv/v4 rw,relatime shared:10 - nfs4 fs1:/export/v4 rw,vers=4.2,local_lock=none\n"
      "32 22 0:42 / /srv/smb rw,relatime - cifs //fs2/games rw,vers=3.0,nobrl\n"
      "33 22 0:43 / /srv/my\\040games rw - ceph 10.0.0.1:6789:/ rw,name=board\n"
      "34 31 0:44 / /srv/v4/local rw - tmpfs tmpfs rw\n";
  struct Case {
    std::string path;
    std::string mount_point, type;
    bool network;
    std::string problem_has;  // "" when the options say nothing against the locks
  };
  // These cases show the deepest matching mount winning. /srv/v4/local/data resolves to the nested
  // tmpfs rather than nfs4, while /srv/v4x falls back to "/". The nfs, nfs4, cifs and ceph mounts
  // count as network mounts. Only the nolock and nobrl options produce a problem.
  const Case cases[] = {
      {"/home/bbs/game/data", "/", "ext4", false, ""},
      {"/srv/v3/game/data", "/srv/v3", "nfs", true, "keeps its locks on this machine (nolock)"},
      {"/srv/v4/game", "/srv/v4", "nfs4", true, ""},
      {"/srv/v4x/game", "/", "ext4", false, ""},  // a mount point is a whole path component
      {"/srv/v4/local/data", "/srv/v4/local", "tmpfs", false, ""},
      {"/srv/smb/data", "/srv/smb", "cifs", true, "does not send byte-range locks to the server (nobrl)"},
      {"/srv/my games/data", "/srv/my games", "ceph", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto m = find_mount(mountinfo, c.path);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->mount_point, c.mount_point);
    EXPECT_EQ(m->type, c.type);
    EXPECT_EQ(is_network_mount(*m), c.network);
    const std::string problem = mount_lock_problem(*m);
    if (c.problem_has.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem_has), std::string::npos) << problem;
    }
  }
  // An empty table matches nothing, not even "/".
  EXPECT_EQ(find_mount("", "/any"), std::nullopt);
  // This machine's own table finds the mount of a real directory.
  TempDir dir;
  const auto here = mount_of(dir.path());
  ASSERT_TRUE(here.has_value());
  // Only a prefix check is made, since the real mount point differs from machine to machine.
  EXPECT_TRUE(dir.path().starts_with(here->mount_point));
}

}  // namespace
}  // namespace tav::test

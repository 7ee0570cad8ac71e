// Whether a directory's file system honours the game's locks. Every node
// meets the others only through open-file-description byte-range locks on
// the shared files (shared_file.h); a file system that lacks them, or keeps
// them on one machine only, would let two nodes tear a record or play one
// character twice without a word. The probe proves the locks in the
// directory before the game relies on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Where the game's locks fall in a shared file.
struct LockPlaces {
  std::int64_t record_size = 0;        // a record is written under its own lock
  std::int64_t data_bytes = 0;         // whole-file work locks this range from 0
  std::int64_t deny_write_marker = 0;  // held by a deny-write open
  std::int64_t presence_byte = 0;      // held by the copy that plays a character
};

// A fault the probe is made to meet, so that tests see how an unfit
// directory is reported without such a file system at hand.
enum class ProbeFault {
  None,
  NoOfdLocks,      // every lock request fails with EINVAL, as where there are no OFD locks
  LocksNotShared,  // a lock is never seen by the other process, as on a mount whose locks are local
};

// The fault named by TAVRENOTH_LOCK_PROBE_FAULT ("no-ofd-locks",
// "locks-not-shared") in a build for tests; None otherwise.
ProbeFault probe_fault_for_tests();

struct LockProbe {
  bool fit = false;
  std::vector<std::string> passed;  // what was proven, one line each
  std::string problem;              // why the directory is not fit; "" when fit
};

// Makes a probe file of its own in `dir` and has two processes take, test and
// release the locks at `places` on it, writing records under them and reading
// each other's; the probe file is removed again. Nothing else in `dir` is
// touched. Every wait for the other process is bounded (10 seconds).
LockProbe probe_locks(const std::string& dir, const LockPlaces& places, ProbeFault fault = ProbeFault::None);

// The mount a path lies on, from the kernel's mount table.
struct MountInfo {
  std::string mount_point;
  std::string type;     // "ext4", "nfs4", "cifs", "fuse.sshfs", ...
  std::string source;   // "server:/export", "/dev/sda1", ...
  std::string options;  // the mount's and the file system's options, comma-separated
};
// The entry of `mountinfo` (the text of /proc/self/mountinfo) that `path`
// (absolute, without links) lies on: the longest mount point that contains it.
std::optional<MountInfo> find_mount(std::string_view mountinfo, const std::string& path);
// The same for a real path, from this process's mount table.
std::optional<MountInfo> mount_of(const std::string& path);

// Why locks on this mount would not reach other machines sharing it, from
// its options ("" when its options say nothing of the kind).
std::string mount_lock_problem(const MountInfo& m);
// Whether the mount's file system is reached over a network, so that other
// machines may share it.
bool is_network_mount(const MountInfo& m);

}  // namespace tav

/*
 * Reads the first line of a file and reuses it while a stat of the path still matches the stamp
 * taken from the open handle. The handle, stamp, line, path, limit and network flag persist
 * between calls, and a new path or limit closes the handle and probes the file system again.
 */
#include "door/watched_file.h"

#include <sys/stat.h>
#include <sys/vfs.h>

namespace tav {
namespace {

bool on_network_file_system(const std::string& path) {
  struct statfs fs;
  const std::size_t slash = path.rfind('/');
  // The file's directory is probed: "a/b" gives "a", "/b" gives "/", a bare name gives ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (statfs(dir.c_str(), &fs) != 0) return true;  // not known: the safe way
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x00c36400UL:  // CephFS
    case 0xff534d42UL:  // CIFS
    case 0xfe534d42UL:  // SMB2
    case 0x517bUL:      // SMB
    case 0x65735546UL:  // FUSE
    case 0x564c:        // NCP
    case 0x6b414653UL:  // AFS
    case 0x47504653UL:  // GPFS
    case 0x0bd00bd0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

}  // namespace

WatchedFile::Stamp WatchedFile::stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::optional<std::string> WatchedFile::first_line(const std::string& path, std::size_t max) {
  if (path != path_ || max != max_) {
    shared_close(file_);
    path_ = path;
    max_ = max;
    network_ = on_network_file_system(path);
  }
  struct stat st;
  const bool present = stat(path.c_str(), &st) == 0;
  Stamp now;
  if (present) now = stamp_of(st);
  // Reuse needs the file present, still open, unchanged and on a local file system; a network_ of
  // −1 or 1 rereads.
  if (present && file_.is_open() && now == stamp_ && network_ == 0) return line_;

  shared_close(file_);
  line_.reset();
  file_.path = path;
  if (!present || shared_open(file_, 0, true, false) != 0) return line_;
  struct stat held;
  if (fstat(file_.handle, &held) != 0) {
    shared_close(file_);
    return line_;
  }
  // Stamped from the open handle, not the earlier stat, so it describes the file actually read.
  stamp_ = stamp_of(held);
  std::string line;
  if (!shared_read_line(file_, line, max) && file_.last_error != 0) {
    shared_close(file_);  // read again at the next look
    return std::string();
  }
  line_ = line;
  // Changed while it was read (written in place): read again at the next look.
  if (stamp_ != now) stamp_.size = -1;
  if (network_ != 0) shared_close(file_);
  return line_;
}

}  // namespace tav

// A small text file that other nodes replace whole, by renaming a new file
// into place (the announcement line): each look costs one stat of the path
// while the file stays the one held open, and the file is read again only
// when it was replaced or changed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "door/shared_file.h"

namespace tav {

class WatchedFile {
 public:
  WatchedFile() = default;
  WatchedFile(const WatchedFile&) = delete;
  WatchedFile& operator=(const WatchedFile&) = delete;

  // The first line of the file at `path` (as shared_read_line reads it, at
  // most `max` characters); nothing when the file is missing or cannot be
  // opened, and an empty line when it could not be read. On a network file system, whose stat may answer from a cache
  // for seconds, the file is opened and read at every look.
  std::optional<std::string> first_line(const std::string& path, std::size_t max);

 private:
  struct Stamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1, modified_ns = 0, changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp_of(const struct stat& st);

  SharedFile file_;  // held open, so its inode is never another file's
  Stamp stamp_;
  std::string path_;
  std::size_t max_ = 0;
  std::optional<std::string> line_;
  int network_ = -1;  // whether path_'s file system is a network one; −1 not known
};

}  // namespace tav

// Reading the caller's details from the drop file a BBS leaves for its doors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/clock.h"
#include "door/door.h"
#include "door/rng.h"

namespace tav {

// Where read_bbs_info finds its files. "" is the current directory for each.
struct DropFileSources {
  std::string_view bbs_type;           // the configured BBS kind, in any case
  std::string_view drop_directory;     // the drop files and NODES.BBS
  std::string_view node_directory;     // PCBOARD.SYS of the two PCBoard kinds
  std::array<std::uint8_t, 39> rbbs_file_names{};  // 13-byte names: messages, users, security times
  std::string_view monitor_directory;  // the MONITOR kind's time-off file
};

// Results in a range no historic kind uses: of the DOOR32 kind, and of a
// drop file of any kind that names no caller.
inline constexpr int kDoor32CannotOpen = -91;  // DOOR32.SYS cannot be opened
inline constexpr int kDoor32TooShort = -92;    // DOOR32.SYS has fewer than 10 lines
inline constexpr int kNoPrintableName = -93;   // no printable character in the caller's name

// The text file a failed read looked at last: its path as looked for, and
// the system's reason it would not open ("" when it opened, with `lines`
// read from it).
struct DropFileProblem {
  std::string path;
  std::string reason;
  std::size_t lines = 0;
};

// Fills the record of the call from the drop file of the kind from.bbs_type
// for `node` (−1: a local game, no file is read) and seeds the generator from
// the clock. 0 on success; a negative code per kind on failure (what it
// looked at then in *problem, when given); 1 when the kind is unknown. The
// local console is left to the caller. Every file is read only when it is a
// regular file, and every text field keeps only printable ASCII
// (kNoPrintableName when the caller's name keeps nothing).
int read_bbs_info(DoorSession& session, Rng& rng, Clock& clock, int node, const DropFileSources& from,
                  DropFileProblem* problem = nullptr);
// The kinds' keywords that read_bbs_info knows, as bbs_type names them (in
// any letter case).
std::vector<std::string_view> bbs_kind_names();
// The error log's text for a failure code of read_bbs_info ("" for none).
std::string drop_file_error_text(int result, int node);

// The MONITOR kind's time-off file "timeoff<node>.dor" in `directory`: sets
// the logoff time, the names record, the NULs after a line feed, the terminal
// and monitor_present. 1 when it was read (short files too), 0 when missing.
int read_timeoff_file(DoorSession& session, Clock& clock, int node, std::string_view directory);

// The caller's name from record `record` (from 1) of NAMES.DOR in the first
// word of names_directory. 0 read; 1 missing file or record; 2 when no
// time-off file was read.
int read_names_record(const DoorSession& session, std::string& destination, int record);

}  // namespace tav

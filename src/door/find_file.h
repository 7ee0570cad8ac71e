// Finding files that BBS software wrote, whatever their letter case: on Linux
// one BBS writes DOOR.SYS and another door.sys, and both must be found.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// The path of `name` in `directory` ("" is the current directory; a missing
// trailing "/" is supplied): the exact name when it exists, else the entry
// equal to it ignoring ASCII case (the first in byte order when several are),
// else the exact path, so that an open fails as for any missing file.
std::string find_any_case(std::string_view directory, std::string_view name);

// The same for a whole path: its last component is matched in its directory.
std::string find_path_any_case(std::string_view path);

}  // namespace tav

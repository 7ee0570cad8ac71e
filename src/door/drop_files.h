// Reading the caller's details from the drop file a BBS leaves for its doors.
#pragma once

#include <string_view>

#include "door/door.h"

namespace tav {

// Fills the record of the call from the drop file of the BBS kind named by
// bbs_type, for the given node, looking in `directory`. 0 on success; a
// negative code per kind on failure; 1 when bbs_type names no known kind.
int read_bbs_info(DoorSession& session, int node, std::string_view directory, std::string_view bbs_type);

}  // namespace tav

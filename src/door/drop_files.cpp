#include "door/drop_files.h"

namespace tav {

int read_bbs_info(DoorSession&, int, std::string_view, std::string_view) {
  // No BBS kind is known to this build yet; every name is an unknown kind.
  return 1;
}

}  // namespace tav

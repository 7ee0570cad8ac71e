#include "door/monitor.h"

#include <unistd.h>

#include <string>

#include "door/find_file.h"
#include "door/shared_file.h"

namespace tav {

void write_points_file(const DoorSession& session, Clock& clock, int node, unsigned points) {
  if (!session.monitor_present) return;
  std::string name = "points" + std::to_string(node) + ".dor";
  // Files for the BBS keep CR LF line ends. The file lies in the BBS's
  // directory: no link is followed there.
  rewrite_outside_file(find_any_case("", name), std::to_string(static_cast<std::uint32_t>(clock.time_of_day())) +
                                                    "\r\n" + std::to_string(points & 0xffff) + "\r\n");
}

void run_monitor_program(const DoorSession& session, int node, const std::function<void()>& before) {
  if (!session.monitor_present) return;
  std::string path = find_any_case("", "MONITOR1.EXE");
  if (access(path.c_str(), X_OK) != 0) return;
  if (path.find('/') == std::string::npos) path = "./" + path;
  if (before) before();
  std::string node_text = std::to_string(node);
  char* argv[] = {const_cast<char*>("MONITOR1.EXE"), node_text.data(), nullptr};
  execv(path.c_str(), argv);
}

}  // namespace tav

// The drop file of a remote call, as BBS software writes it today.
#pragma once

#include <string>
#include <vector>

namespace tav::test {

// DOOR.SYS (52 lines, CR LF) for JOHN SMITH on COM1; line 18 holds the
// seconds left (45 minutes unless a test says otherwise).
inline std::string door_sys(int seconds_left = 2700) {
  std::vector<std::string> lines = {
      "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "SPRINGFIELD, IL", "555-555-1212",
      "555-555-1212", "SECRET", "100", "12", "03/04/26", std::to_string(seconds_left), "45", "GR", "23", "Y",
      "1,2,3,4,5,6,7", "7", "12/31/99", "42", "Y", "0", "0", "0", "8192", "03/05/26", "/bbs/files/", "/bbs/data/",
      "SYSOP", "JOHNNY", "14:00", "Y", "N", "Y", "14", "0", "03/04/26", "14:00", "14:03", "32767", "0", "0", "0",
      "Likes dragons", "0", "1000"};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace tav::test

/*
 * Checks whether the data directory can be used, reads the working directory, and sends messages
 * that no game file can take to the system log. append_or_system_log joins the two paths by
 * falling back to syslog when append_file fails.
 */
#include "door/system_info.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "door/door.h"
#include "door/shared_file.h"

namespace tav {

std::string data_directory_problem(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  // The effective account decides, as it does for every open that follows.
  if (faccessat(AT_FDCWD, dir.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return {};
}

std::string working_directory() {
  std::vector<char> buffer(4096);
  // On ERANGE the buffer doubles, for example from 4096 to 8192, until the path fits; any other
  // error gives an empty string.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

void system_log(std::string_view message) {
  const std::string text = printable(message);
  openlog("tavrenoth", LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", text.c_str());
  closelog();
}

void append_or_system_log(const std::string& path, std::string_view bytes, std::string_view message) {
  // errno is cleared first, so a failure that sets no errno is reported as a short write.
  errno = 0;
  if (append_file(path, bytes)) return;
  const std::string reason = errno != 0 ? std::strerror(errno) : "written short";
  system_log(std::string(message) + " [" + path + " could not be written: " + reason + "]");
}

}  // namespace tav

// Who the program runs as.
#include "door/account.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tav {

std::string running_account() {
  const uid_t uid = geteuid();
  const passwd* pw = getpwuid(uid);
  return pw && pw->pw_name ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string read_failure_reason(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "";
}

std::string failure_suffix(std::string_view path, std::string_view reason) {
  std::string text = " (";
  text.append(path).append(": ").append(reason).append("; running as ").append(running_account()).append(")");
  return text;
}

}  // namespace tav

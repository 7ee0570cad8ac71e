/*
 * Answers questions about machine accounts through POSIX calls: a path's owner from stat, the
 * effective user id, and that id's name from the password database. read_failure_reason checks a
 * path with stat and faccessat without opening it. failure_suffix joins the path, the reason and
 * running_account into the tail of a log line.
 */
#include "door/account.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tav {

std::optional<unsigned> owner_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_uid);
}

unsigned this_account() { return static_cast<unsigned>(geteuid()); }

std::string account_name(unsigned account) {
  std::vector<char> buffer(4096);
  struct passwd entry;
  struct passwd* found = nullptr;
  // Any failed lookup, including one whose entry does not fit the 4096-byte buffer, falls back to
  // the number.
  if (getpwuid_r(static_cast<uid_t>(account), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  return std::to_string(account);
}

std::string running_account() { return account_name(this_account()); }

std::string read_failure_reason(const std::string& path, bool for_writing) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // The effective account decides, as it does for the open itself.
  if (faccessat(AT_FDCWD, path.c_str(), for_writing ? R_OK | W_OK : R_OK, AT_EACCESS) != 0) return std::strerror(errno);
  // An empty reason means both stat and the access check passed.
  return "";
}

std::string failure_suffix(std::string_view path, std::string_view reason) {
  std::string text = " (";
  text.append(path).append(": ").append(reason).append("; running as ").append(running_account()).append(")");
  return text;
}

}  // namespace tav

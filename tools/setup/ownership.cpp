// The modes and the owner of what tavrenoth-setup makes.
#include "ownership.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace fs = std::filesystem;

namespace setup {

namespace {

// Formats the permission bits as four octal digits, so owner_all with group_read gives "0740"; the
// mask to 07777 keeps the text within the buffer.
std::string octal(fs::perms p) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(p) & 07777u);
  return text;
}

}  // namespace

// umask sets 022 and returns the old mask, which is then ORed back, so 002 becomes 022 while a
// tighter 077 stays 077.
void narrow_umask() {
  const mode_t was = umask(022);
  umask(was | 022);
}

bool tighten(const fs::path& path, Access access) {
  std::error_code ec;
  // symlink_status describes a link itself, so a link is neither a regular file nor a directory
  // and is left alone; a missing path sets ec and also counts as success.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !(fs::is_regular_file(st) || fs::is_directory(st))) return true;
  const fs::perms was = st.permissions();
  // Private takes every group and other bit, so 0755 becomes 0700; Public takes only the write
  // bits, so 0664 becomes 0644.
  const fs::perms loose = access == Access::Private ? fs::perms::group_all | fs::perms::others_all
                                                    : fs::perms::group_write | fs::perms::others_write;
  // Already within the access: nothing is changed or printed.
  if ((was & loose) == fs::perms::none) return true;
  // Not through a link, should the path have become one since it was looked at.
  fs::permissions(path, loose, fs::perm_options::remove | fs::perm_options::nofollow, ec);
  if (ec) {
    std::cerr << "tavrenoth-setup: cannot tighten " << path.string() << ": " << ec.message() << "\n";
    return false;
  }
  std::cout << "tightened " << path.string() << " from " << octal(was) << " to " << octal(was & ~loose) << "\n";
  return true;
}

std::optional<Account> find_account(const std::string& name) {
  const passwd* pw = getpwnam(name.c_str());
  if (!pw) return std::nullopt;
  // The account's group is the primary group of its passwd entry.
  return Account{pw->pw_name, pw->pw_uid, pw->pw_gid};
}

std::optional<Account> owner_of(const fs::path& path) {
  struct stat st {};
  // lstat reports a link's own owner; when the uid has no passwd entry, the number stands as the
  // name.
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  const passwd* pw = getpwuid(st.st_uid);
  return Account{pw ? std::string(pw->pw_name) : std::to_string(st.st_uid), st.st_uid, st.st_gid};
}

bool running_as_root() { return geteuid() == 0; }

void take_owner_of(const fs::path& dir, const fs::path& path) {
  // Only root can hand files to another account, and the game directory itself keeps its owner.
  if (!running_as_root() || path == dir) return;
  struct stat owner {};
  struct stat made {};
  if (stat(dir.c_str(), &owner) != 0 || lstat(path.c_str(), &made) != 0) return;
  if (made.st_uid == owner.st_uid && made.st_gid == owner.st_gid) return;
  // A failure is reported but does not stop setup, since the function returns nothing.
  if (lchown(path.c_str(), owner.st_uid, owner.st_gid) != 0) {
    std::cerr << "tavrenoth-setup: cannot give " << path.string() << " to the owner of " << dir.string() << ": "
              << std::strerror(errno) << "\n";
  }
}

bool give_paths(const std::vector<fs::path>& paths, const Account& account, std::string& error) {
  for (const fs::path& p : paths) {
    struct stat st {};
    // Paths that do not exist are skipped; at the first failed lchown the earlier paths have
    // already been given.
    if (lstat(p.c_str(), &st) != 0) continue;  // not made (yet)
    if (lchown(p.c_str(), account.uid, account.gid) == 0) continue;
    error = "cannot give " + p.string() + " to " + account.name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<std::string> access_problems(const Account& account, const std::vector<fs::path>& readable,
                                         const std::vector<fs::path>& updated, const std::vector<fs::path>& writable) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {std::string("cannot test the account's rights: ") + std::strerror(errno)};
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return {std::string("cannot test the account's rights: ") + std::strerror(errno)};
  }
  if (child == 0) {
    close(pipe_fds[0]);
    std::string out;
    // initgroups and setgid must come before setuid, because once the uid is dropped the groups
    // can no longer be changed.
    if (initgroups(account.name.c_str(), account.gid) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
      out = "cannot take the identity of " + account.name + ": " + std::strerror(errno) + "\n";
    } else {
      auto try_open = [&](const fs::path& p, int flags, const char* what) {
        // O_NOFOLLOW makes a link at the last component fail, so it is listed as a problem.
        const int fd = open(p.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
          close(fd);
        } else {
          out += account.name + " cannot " + what + " " + p.string() + ": " + std::strerror(errno) + "\n";
        }
      };
      for (const fs::path& p : readable) try_open(p, O_RDONLY, "read");
      for (const fs::path& p : updated) try_open(p, O_RDWR, "read and write");
      for (const fs::path& p : writable) {
        // access() checks the real ids, which setuid has made the account's.
        if (access(p.c_str(), W_OK | X_OK) != 0)
          out += account.name + " cannot make files in " + p.string() + ": " + std::strerror(errno) + "\n";
      }
    }
    const char* at = out.data();
    std::size_t left = out.size();
    while (left > 0) {
      const ssize_t n = write(pipe_fds[1], at, left);
      if (n <= 0) break;
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    // _exit leaves the parent's stdio buffers and exit handlers untouched in the child.
    _exit(0);
  }
  // The parent closes its write end so that read returns 0 once the child has exited.
  close(pipe_fds[1]);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::vector<std::string> problems;
  // Each line the child wrote becomes one problem; empty text means the account can do everything.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    problems.push_back(text.substr(at, end - at));
  return problems;
}

}  // namespace setup

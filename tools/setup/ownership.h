// The modes and the owner of what tavrenoth-setup makes: explicit modes
// whatever the umask it was started with, and, when root sets up a game for
// a BBS that runs as another account, that account as the owner.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace setup {

// New files and directories are 0755 and 0644 or tighter from here on,
// whatever the umask was (a tighter umask is kept).
void narrow_umask();

// How far a path may open to the group and others: Public may be read
// (directories 0755, files 0644), Private not at all (0700, 0600).
enum class Access { Public, Private };

// Takes the rights beyond `access` off a file or directory and says what it
// changed. A missing path or a symbolic link is left alone: a link's target
// is never changed through it. False when the mode could not be changed.
bool tighten(const std::filesystem::path& path, Access access);

// An account of this machine.
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // its own group
};
std::optional<Account> find_account(const std::string& name);
// The account owning `path` (a number as the name when it has none).
std::optional<Account> owner_of(const std::filesystem::path& path);
bool running_as_root();

// Gives `path` itself (a link, not its target) to the owner of `dir` when
// this program runs as root and the two differ: what setup makes later in a
// directory given with --owner stays that account's.
void take_owner_of(const std::filesystem::path& dir, const std::filesystem::path& path);

// Gives each of `paths` that exists to the account, links themselves and
// never what they point to. False, with the reason, at the first failure.
bool give_paths(const std::vector<std::filesystem::path>& paths, const Account& account, std::string& error);

// What the account cannot do of what the game needs: read each of
// `readable`, open each of `updated` for reading and writing (nothing is
// written), and make files in each of `writable` directories. Tried as the
// account itself (a child process that takes its identity), so that
// memberships and every directory on the way count. One line per problem.
std::vector<std::string> access_problems(const Account& account, const std::vector<std::filesystem::path>& readable,
                                         const std::vector<std::filesystem::path>& updated,
                                         const std::vector<std::filesystem::path>& writable);

}  // namespace setup

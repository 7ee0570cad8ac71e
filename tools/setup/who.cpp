// tavrenoth-setup DIR --who [--json]: who plays where, asked of every
// running copy on its status channel; no call is disturbed.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "admin/who.h"
#include "door/account.h"
#include "maintain.h"
#include "ownership.h"

namespace fs = std::filesystem;

namespace tav::setup {

namespace {

int who_failed(const std::string& message) {
  std::cerr << "tavrenoth-setup: " << message << "\n";
  return 1;
}

}  // namespace

int who(const fs::path& dir, bool json) {
  std::string error;
  const std::optional<ConfigRecord> config = read_game_configuration(dir, error);
  if (!config) return who_failed(error);
  const fs::path data = data_directory_of(dir, *config);
  // The copies answer their own account (and root) only.
  const std::optional<::setup::Account> owner = ::setup::owner_of(data);
  if (owner && owner->name != running_account() && !::setup::running_as_root())
    return who_failed("only the game's account (" + owner->name + ") may ask who plays");
  const std::vector<CopyStatus> copies = who_plays(data.string());
  std::cout << (json ? who_json(copies) : who_text(copies));
  return 0;
}

}  // namespace tav::setup

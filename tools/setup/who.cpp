// tavrenoth-setup DIR --who [--json]: who plays where, asked of every
// running copy on its status channel; no call is disturbed.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "admin/who.h"
#include "maintain.h"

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
  if (const auto refusal = who_refusal(data.string())) return who_failed(*refusal);
  const std::vector<CopyStatus> copies = who_plays(data.string());
  std::cout << (json ? who_json(copies) : who_text(copies));
  return 0;
}

}  // namespace tav::setup

#include "door/find_file.h"
#include "door/values.h"

#include <filesystem>
#include <system_error>

namespace tav {

namespace fs = std::filesystem;

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::string find_any_case(std::string_view directory, std::string_view name) {
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::string exact = prefix + std::string(name);
  std::error_code ec;
  if (name.empty() || fs::exists(exact, ec)) return exact;

  // Directory order is the file system's; the smallest name makes the choice
  // the same on every machine.
  std::string best;
  fs::directory_iterator it(prefix.empty() ? fs::path(".") : fs::path(prefix), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (same_ignoring_case(entry, name) && (best.empty() || entry < best)) best = std::move(entry);
  }
  return best.empty() ? exact : prefix + best;
}

std::string find_path_any_case(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return find_any_case("", path);
  // "/USERS" lies in the root directory, whose name is "/" itself.
  std::string_view directory = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  return find_any_case(directory, path.substr(slash + 1));
}

}  // namespace tav

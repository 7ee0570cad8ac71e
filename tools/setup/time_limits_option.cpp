// The time limits per security class, shown and written as text.
#include "time_limits_option.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "admin/time_limits.h"
#include "door/shared_file.h"
#include "ownership.h"
#include "state/config.h"

namespace fs = std::filesystem;

namespace setup {

namespace {

// Prints the stored record as text. It returns 0 also when the file is absent, and returns 1 only
// when the file holds fewer than kSize bytes.
int show(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cout << "No time limits: " << path.string()
              << " is missing, so callers have only the BBS's limits.\n"
                 "Write them with: tavrenoth-setup DIR --time-limits FILE (see the README for the form).\n";
    return 0;
  }
  // Reads the whole file, but only the first record.size() bytes are copied below, so a longer
  // file still shows its leading record.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < tav::TimeDefinitions::kSize) {
    std::cerr << "tavrenoth-setup: " << path.string() << " holds " << bytes.size() << " bytes, not "
              << tav::TimeDefinitions::kSize << ": the game logs it and admits every caller without limits\n";
    return 1;
  }
  tav::TimeDefinitionBytes record{};
  std::copy_n(bytes.begin(), record.size(), record.begin());
  std::cout << tav::time_limits_text(tav::decode_time_definitions(record));
  return 0;
}

}  // namespace

int time_limits(const fs::path& dir, const fs::path& data_directory, const std::string& file) {
  // The file name comes from the data-file table, so showing and writing use the same path.
  const fs::path path = data_directory / tav::DataFileTable{}[tav::kTimeDefinitions];
  // An empty file argument means show only: nothing is read or written.
  if (file.empty()) return show(path);

  std::stringstream text;
  if (file == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "tavrenoth-setup: cannot read " << file << "\n";
      return 1;
    }
    text << in.rdbuf();
  }
  // The whole text is parsed before the record is touched, so a text that fails to parse leaves
  // the existing file unchanged.
  const tav::TimeLimitsRead read = tav::read_time_limits(text.str());
  if (!read.limits) {
    std::cerr << "tavrenoth-setup: " << (file == "-" ? "standard input" : file) << ": " << read.error << "\n"
              << "tavrenoth-setup: nothing written to " << path.string() << "\n";
    return 1;
  }
  const auto bytes = tav::encode_time_definitions(*read.limits);
  const std::string lock = path.string() + ".LCK";
  // replace_file is given the lock path with the new bytes; false means the record could not be
  // written.
  if (!tav::replace_file(path.string(), std::string(bytes.begin(), bytes.end()), lock)) {
    std::cerr << "tavrenoth-setup: cannot write " << path.string() << "\n";
    return 1;
  }
  take_owner_of(dir, path);
  take_owner_of(dir, lock);
  std::cout << "wrote " << path.string() << "\n";
  // Reading the record back shows what was decoded from the file, not the text that was given, and
  // the return code is show's.
  return show(path);
}

}  // namespace setup

// tavrenoth-setup DIR --time-limits [FILE]: shows the time limits per
// security class (TAVRTIME in the data directory) as text, or writes them
// from such a text ("-": standard input) and shows what was written.
#pragma once

#include <filesystem>
#include <string>

namespace setup {

int time_limits(const std::filesystem::path& dir, const std::filesystem::path& data_directory,
                const std::string& file);

}  // namespace setup

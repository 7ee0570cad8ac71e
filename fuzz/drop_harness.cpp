#include "drop_harness.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/clock.h"
#include "door/door.h"
#include "door/drop_files.h"
#include "door/rng.h"
#include "fuzz_support.h"

namespace tav::fuzz {

namespace {
// Nodes 0 to 39: 36 and up have no DORINFO letter.
constexpr int kNodes = 40;

std::string nodes_bbs() {
  std::string text;
  for (int n = 0; n < kNodes; ++n) text += "COM1\r\n";
  return text;
}

std::string file_name(std::string_view name, int node) {
  if (name == "timeoff?.dor") return "timeoff" + std::to_string(node) + ".dor";
  std::string out(name);
  if (const std::size_t at = out.find('?'); at != std::string::npos)
    out[at] = node <= 9 ? static_cast<char>('0' + node) : node <= 35 ? static_cast<char>('A' + node - 10) : 'x';
  return out;
}
}  // namespace

int run_drop_readers(const std::uint8_t* data, std::size_t size, std::initializer_list<std::string_view> kinds,
                     std::initializer_list<std::string_view> files) {
  if (size == 0) return 0;
  const int node = data[0] % kNodes;
  const std::string_view kind = kinds.begin()[(data[0] / kNodes) % kinds.size()];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Scratch& scratch = Scratch::get();
  scratch.clear();
  bool nodes_given = false;
  const std::vector<std::string_view> parts = split_parts(input, files.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = file_name(files.begin()[i], node);
    nodes_given = nodes_given || name == "NODES.BBS";
    scratch.write(name, parts[i]);
  }
  if (!nodes_given) scratch.write("NODES.BBS", nodes_bbs());

  FakeClock clock;
  clock.set(2026, 3, 5, 14, 3, 7);
  Rng rng;
  DoorSession s;
  DropFileSources from;
  from.bbs_type = kind;
  from.drop_directory = scratch.path();
  from.node_directory = scratch.path();
  from.monitor_directory = scratch.path();
  const char names[] = "MESSAGES\0\0\0\0\0USERS\0\0\0\0\0\0\0\0PASSWRDS\0\0\0\0";
  std::copy_n(names, from.rbbs_file_names.size(), from.rbbs_file_names.begin());

  // Relative paths in the files (the PCBoard users file, the NAMES.DOR
  // directory) are found beside them, as a BBS started in its own directory
  // would have them; libFuzzer's own paths stay as they were given.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  const int result = read_bbs_info(s, rng, clock, node, from);
  std::filesystem::current_path(here);
  // For whoever writes seeds: what the readers made of them.
  if (std::getenv("TAV_FUZZ_SHOW"))
    std::fprintf(stderr, "%.*s node %d: %d '%s' security %d\n", static_cast<int>(kind.size()), kind.data(), node,
                 result, s.user_name.c_str(), s.security_level);
  // A failure always has its line for the error log.
  if (result < 0) FUZZ_CHECK(!drop_file_error_text(result, node).empty());
  // Names from a file never steer the terminal, and fit the record of the call.
  FUZZ_CHECK(printable_text(s.user_name) && s.user_name.size() <= 31);
  FUZZ_CHECK(printable_text(s.line_handle));
  // A call goes on only with a name to know the caller by.
  if (result == 0 && s.remote()) FUZZ_CHECK(s.user_name.find_first_not_of(' ') != std::string::npos);
  if (result == 0 && s.remote() && s.monitor_present == 0) {
    // Every call gets at least a minute.
    FUZZ_CHECK(static_cast<std::int64_t>(s.logoff_time) - s.allowance_start >= 60 || s.logoff_time == INT32_MAX);
  }
  return 0;
}

}  // namespace tav::fuzz

// The sysop's console client: attaches this terminal to the console of a
// node where a remote call is running.
//
//   tavrenoth-sysop NODE [GAME_DIR]     (GAME_DIR defaults to ".")
//   tavrenoth-sysop --list [GAME_DIR]   who plays where; then pick a node
//
// It reads GAME_DIR/TAVRECFG for the data directory (a relative one is taken
// from GAME_DIR, as the game is started there) and connects to the node's
// socket "<data directory>/SYSOP<NODE>.SCK". The screen is the node's local
// console, 80 x 25: while snoop is on it shows the caller's screen as it
// stands and everything the caller is sent from then on, with the status
// line and the sysop's own messages on its last row; while snoop is off it
// says so and shows nothing of the call. One sysop at a time: a second one
// is told that the node is taken (exit code 1). Every key goes to the door: F4 annoy,
// F6 available, F9 snoop, F10 chat (typed keys are the sysop's side of the
// chat, Escape ends it), Right and Left a minute more or less, Alt-F1 ends
// the caller's time. Ctrl-] detaches; the call goes on. Exit code 0 after a
// detach or the end of the call, 1 when the console cannot be reached.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>
#include <string>

#include "admin/who.h"
#include "door/sysop_console.h"
#include "state/config.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: tavrenoth-sysop NODE [GAME_DIR]\n"
               "       tavrenoth-sysop --list [GAME_DIR]\n"
               "Attaches this terminal to the sysop's console of a node's call; Ctrl-] detaches.\n"
               "--list shows who plays where and asks which node to attach to.\n";
  return 2;
}

// The node number: 1 to 5 decimal digits, and not 0.
int parse_node(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int node = std::stoi(text);
  return node > 0 ? node : -1;
}

// Reads the configuration of the game directory; the data directory, or
// nothing after saying why.
std::optional<fs::path> data_directory(const fs::path& game_dir) {
  fs::path config_path = game_dir / "TAVRECFG";
  std::ifstream in(config_path, std::ios::binary);
  if (!in) {
    std::cerr << "tavrenoth-sysop: cannot read " << config_path.string() << " (is " << game_dir.string()
              << " the game directory?)\n";
    return std::nullopt;
  }
  tav::ConfigBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const bool whole = in.gcount() == static_cast<std::streamsize>(bytes.size()) && in.peek() == EOF;
  tav::ConfigRecord config = tav::decode_config(bytes);
  // The game refuses such a configuration, so no call can be running with it.
  if (!whole || config.data_directory.empty()) {
    std::cerr << "tavrenoth-sysop: " << config_path.string()
              << (whole ? " names no data directory" : " is not a whole configuration (276 bytes)")
              << "; see tavrenoth-setup " << game_dir.string() << " --show\n";
    return std::nullopt;
  }
  fs::path data = config.data_directory;
  if (data.is_relative()) data = game_dir / data;
  return data;
}

int attach(int node, const fs::path& data) {
  std::string path = tav::sysop_console_path(data.string(), node);
  std::string detail;
  tav::ConsoleEnd end = tav::attach_console(path, 0, 1, detail);
  switch (end) {
    case tav::ConsoleEnd::Detached:
      std::cout << "Detached from node " << node << "; the call goes on.\n";
      return 0;
    case tav::ConsoleEnd::CallEnded:
      std::cout << "Node " << node << " closed its console.\n";
      return 0;
    case tav::ConsoleEnd::Busy:
      std::cerr << "Another sysop is attached to node " << node << "; try again once he has detached.\n";
      return 1;
    case tav::ConsoleEnd::Interrupted:
      std::cout << "Detached from node " << node << ".\n";
      return 0;
    case tav::ConsoleEnd::NotRunning:
      std::cerr << "Node " << node << " is not running a call (no console at " << path << ").\n";
      return 1;
    case tav::ConsoleEnd::NoPermission:
      std::cerr << "No permission to attach to node " << node << " (" << path
                << "): run this as the account the game runs as.\n";
      return 1;
    case tav::ConsoleEnd::Failed:
      break;
  }
  std::cerr << "tavrenoth-sysop: cannot use the console of node " << node << " at " << path << ": " << detail
            << "\n";
  return 1;
}

// Who plays where, then the node the sysop picks (Enter: none).
int list_and_pick(const fs::path& data) {
  if (const auto refusal = tav::who_refusal(data.string())) {
    std::cerr << "tavrenoth-sysop: " << *refusal << "\n";
    return 1;
  }
  const std::vector<tav::CopyStatus> copies = tav::who_plays(data.string());
  std::cout << tav::who_text(copies);
  bool any_node = false;
  for (const tav::CopyStatus& c : copies) any_node = any_node || (c.answering && c.node != "local");
  if (!any_node) return 0;
  std::cout << "Attach to node (Enter for none): " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line) || line.empty()) return 0;
  const int node = parse_node(line);
  if (node < 0) {
    std::cerr << "tavrenoth-sysop: '" << line << "' is not a node number\n";
    return 1;
  }
  return attach(node, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const bool list = std::string(argv[1]) == "--list";
  int node = list ? 0 : parse_node(argv[1]);
  if (node < 0) return usage();
  fs::path game_dir = argc > 2 ? fs::path(argv[2]) : fs::path(".");
  std::optional<fs::path> data = data_directory(game_dir);
  if (!data) return 1;
  return list ? list_and_pick(*data) : attach(node, *data);
}

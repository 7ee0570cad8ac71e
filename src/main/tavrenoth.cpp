// The door program: one copy per caller and node. Without arguments it is a
// local game on this terminal; with a node number it serves the caller on its
// standard input and output, and the sysop's console is a socket in the data
// directory that start-up opens (tavrenoth-sysop attaches to it).
#include <string>
#include <vector>

#include "door/door.h"
#include "door/posix_terminal.h"
#include "door/seed.h"
#include "state/game.h"
#include "session/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  tav::SystemClock clock;
  tav::PosixTerminal terminal(
      args.size() < 2 ? tav::PosixTerminal::Fds::local_console() : tav::PosixTerminal::Fds::stdio_line(), clock);
  tav::Rng rng;
  tav::Door door(terminal, clock);
  tav::Game game(door, rng);
  game.call.fixed_seed = tav::seed_from_environment();
  int code = tav::run_game(game, args);
  terminal.restore_console();
  return code;
}

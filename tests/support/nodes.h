// Real door processes on pseudo-terminals sharing one game directory, as a
// BBS runs them: each node's caller is the test, typing and reading.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "state/character_record.h"
#include "support/vterm_screen.h"

namespace tav::test {

// The build directory (the test programs live one level below it).
std::string binary_dir();

// A game directory made by tavrenoth-setup, reading DOOR.SYS, with `nodes`
// nodes whose drop files name the caller ANN SMITH, and a link to the
// door program on a faster clock (tavrenoth-fast) beside the game's own.
// Each call may last `minutes` of the game's time.
void make_node_game(const std::string& game, int nodes, int minutes = 45);

// Puts these characters on the game's file, each played today.
void put_node_characters(const std::string& game, std::vector<CharacterRecord> characters);

// The records of a character file's bytes.
CharacterRecord record_at(const std::string& characters, std::size_t index);

// One node's door process with a pseudo-terminal as its caller's line.
class Node {
 public:
  // Starts `program` (in the game directory) for node `number`, with these
  // variables added to its environment and these arguments after the node
  // and its directory; under the account `run_as` when one is given (the
  // tests run as root need another account to meet a file it cannot read).
  // Node 0 is a local game, whose console is the pseudo-terminal.
  Node(const std::string& game, int number, const std::string& program = "./tavrenoth",
       const std::vector<std::string>& environment = {}, const std::vector<std::string>& more_args = {},
       int run_as = -1);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Reads the line until `text` has come after what was read before, or
  // gives up after `ms` (the game answers in milliseconds; the limit only
  // keeps a broken game from hanging the test).
  bool expect(const std::string& text, int ms = 10000);
  // Reads whatever comes within `ms`; false once the line has closed.
  bool read_some(int ms);
  void type(const std::string& keys);
  // The same for a caller who may find the line gone: false when it is.
  bool try_type(const std::string& keys);
  // From the title screen to the main prompt with a character on file.
  void enter(const std::string& name, const std::string& password);
  // Reads up to the main prompt, leaving gold found on the way lying (a
  // chance meeting of the turn start may ask); false when it never came.
  bool reach_prompt(int ms = 10000);
  // The screen as the caller sees it now.
  std::unique_ptr<VtermScreen> screen() const;
  // The screen just after the nth message showing `text` was printed whole
  // (nullptr when it never was).
  std::unique_ptr<VtermScreen> screen_after(const std::string& text, int nth = 1) const;
  // How often `text` has been shown.
  int count(const std::string& text) const;
  // The row of the player list that names `name` ("" when none does).
  std::string list_row(const std::string& name);
  // Quits at the prompt and waits for the program's end; its exit code (−1
  // when it did not quit).
  int quit();
  // The process ends at once, without a word (no save).
  void kill_outright();
  // The caller hangs up: the line closes; waits for the program to end.
  void hang_up();
  // Whether the program has ended (its exit status in `status`).
  bool ended(int* status = nullptr);
  // Reads the line until the program ends or `ms` have passed; whether it
  // ended.
  bool wait_for_end(int ms = 10000);
  const std::string& seen() const { return seen_; }
  // Forgets what was read (a long soak would hold it all); what is read
  // later is matched from the start again.
  void forget_seen() {
    seen_.clear();
    mark_ = 0;
  }
  // The process id, −1 once the program has ended and been waited for.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int line_ = -1;
  std::string seen_;
  std::size_t mark_ = 0;
  int status_ = -1;
};

// A plain connection to a Unix-domain socket (a node's console or status
// channel): the descriptor, or -1 with errno set.
int connect_unix_socket(const std::string& path);

}  // namespace tav::test

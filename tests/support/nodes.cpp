/*
 * Runs real door processes on pseudo-terminals in a prepared game directory and drives them as a
 * caller would. make_node_game builds the directory and each node's drop file, put_node_characters
 * writes the character file, and each Node forks its program with forkpty. Everything the program
 * prints gathers in seen_, and expect searches it from mark_ and moves mark_ past each match, so
 * successive expects must name text in the order it was printed. A Node kills and reaps its
 * process and closes the line when destroyed; ended, wait_for_end, kill_outright and hang_up reap
 * it earlier and keep its status.
 */
#include "support/nodes.h"

#include <poll.h>
#include <pty.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {

namespace fs = std::filesystem;

// The running test program's path from /proc/self/exe, taken up two levels: the directory that the
// tools/ and tests/ paths below are joined to.
std::string binary_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

void make_node_game(const std::string& game, int nodes, int minutes) {
  // The two runs of the setup tool are joined with &&, so the BBS type is set only when the first
  // run succeeded; every path is single-quoted for the shell.
  const std::string setup = "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game + "' >/dev/null && '" +
                            binary_dir() + "/tools/tavrenoth-setup' '" + game + "' --set bbs_type=GAP >/dev/null";
  if (std::system(setup.c_str()) != 0) throw std::runtime_error("tavrenoth-setup failed");
  std::string list;
  for (int node = 1; node <= nodes; ++node) {
    list += "COM1\r\n";
    std::string door;
    // The time limit goes into the drop file twice, as seconds and as minutes: with the default 45
    // minutes, "2700" and "45".
    const std::string seconds = std::to_string(minutes * 60), left = std::to_string(minutes);
    // Each field becomes its own CRLF-ended line, in this fixed order.
    for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "ANN SMITH", "X", "X", "X", "X",
                          "100", "12", "03/04/26", seconds.c_str(), left.c_str(), "GR", "23", "Y", "1", "7", "12/31/99",
                          "42", "Y", "0", "0", "0", "8192"})
      door += std::string(l) + "\r\n";
    fs::create_directory(game + "/node" + std::to_string(node));
    write_bytes(game + "/node" + std::to_string(node) + "/door.sys", door);
  }
  write_bytes(game + "/NODES.BBS", list);
  // create_symlink throws when the link already exists, so a directory is made only once.
  fs::create_symlink(binary_dir() + "/tests/tavrenoth-fast", game + "/tavrenoth-fast");
}

void put_node_characters(const std::string& game, std::vector<CharacterRecord> characters) {
  // Each record's last_used becomes today's local day of the year (0 to 365), so every character
  // counts as played today.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string bytes;
  for (CharacterRecord& c : characters) {
    c.last_used = static_cast<std::int16_t>(local.tm_yday);
    CharacterBytes b = encode_character(c);
    bytes.append(b.begin(), b.end());
  }
  write_bytes(game + "/data/CHARACS", bytes);
}

CharacterRecord record_at(const std::string& characters, std::size_t index) {
  CharacterBytes b{};
  // index counts whole records of kSize bytes; the string must hold at least (index + 1) * kSize
  // bytes.
  std::copy_n(characters.begin() + static_cast<std::ptrdiff_t>(index * CharacterRecord::kSize), b.size(), b.begin());
  return decode_character(b);
}

Node::Node(const std::string& game, int number, const std::string& program,
           const std::vector<std::string>& environment, const std::vector<std::string>& more_args, int run_as) {
  const std::string node_dir = game + "/node" + std::to_string(number);
  const std::string n = std::to_string(number);
  // The child's arguments are the program, the node number, the node directory and then more_args,
  // ended by a null pointer; the pointers stay valid in the child because it runs on a copy of
  // this memory until exec.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(n.c_str()),
                          const_cast<char*>(node_dir.c_str())};
  for (const std::string& a : more_args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // forkpty leaves the master side in line_ for the parent and makes the slave side the child's
  // standard input, output and error.
  pid_ = forkpty(&line_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    // Nothing but its own line: a copy of another node's line in this
    // program would keep that line open after its caller hung up.
    close_range(3, ~0U, 0);
    // Supplementary groups go first and the group before the user, since once the user is switched
    // the process may no longer change its groups; exit code 126 marks a failed switch.
    if (run_as >= 0) {
      const auto id = static_cast<uid_t>(run_as);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
    }
    if (chdir(game.c_str()) != 0) _exit(127);
    // putenv keeps the pointer itself, so these strings must live until exec, which they do in the
    // child's copy of the vector.
    for (const std::string& v : environment) putenv(const_cast<char*>(v.c_str()));
    if (number == 0)  // a local game: the pseudo-terminal is its console
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    else
      execv(program.c_str(), argv.data());
    _exit(127);
  }
}

// The kill is followed by waitpid so the process is reaped; its status is not kept.
Node::~Node() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (line_ >= 0) close(line_);
}

// true means only that the line is still open: a timeout with nothing read also returns true. A
// read of zero or an error means the line is gone.
bool Node::read_some(int ms) {
  if (line_ < 0) return false;
  pollfd p{line_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  ssize_t n = read(line_, buf, sizeof buf);
  if (n <= 0) return false;
  seen_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Node::expect(const std::string& text, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The search starts at mark_, so text an earlier expect matched is not matched again.
  while (seen_.find(text, mark_) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const std::size_t before = seen_.size();
    if (!read_some(static_cast<int>(left.count()))) return false;
    // Stops once the deadline has passed with no new bytes read.
    if (seen_.size() == before && std::chrono::steady_clock::now() >= deadline) return false;
  }
  // mark_ moves just past this match: in "ab]=>cd]=>", expecting "]=>" sets mark_ to 5, and the
  // next expect finds the second one at 7.
  mark_ = seen_.find(text, mark_) + text.size();
  return true;
}

void Node::type(const std::string& keys) {
  // An ASSERT here ends only type, not the calling test.
  ASSERT_EQ(write(line_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool Node::try_type(const std::string& keys) {
  return line_ >= 0 && write(line_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

void Node::enter(const std::string& name, const std::string& password) {
  ASSERT_TRUE(expect("Do you have a character to run")) << seen_;
  type("y");
  ASSERT_TRUE(expect("Enter your character's name")) << seen_;
  type(name + "\r");
  ASSERT_TRUE(expect("Password: ")) << seen_;
  type(password + "\r");
}

bool Node::reach_prompt(int ms) {
  // The limit counts 200 ms slices. count scans all of seen_, so asked remembers how many offers
  // were answered, and each new one gets a single "n".
  for (int waited = 0, asked = 0; waited < ms; waited += 200) {
    if (expect("]=>", 200)) return true;
    if (count("want them?") > asked) {
      ++asked;
      type("n");
    }
  }
  return false;
}

std::unique_ptr<VtermScreen> Node::screen() const {
  auto s = std::make_unique<VtermScreen>(24, 80);
  s->feed(seen_);
  return s;
}

std::unique_ptr<VtermScreen> Node::screen_after(const std::string& text, int nth) const {
  return screen_after_message(seen_, text, nth, 24);
}

int Node::count(const std::string& text) const { return occurrences(seen_, text); }

// Reads rows 8 to 22 of the screen once the list's footer has arrived; when several rows start
// with the name, the last one wins.
std::string Node::list_row(const std::string& name) {
  type("p");
  if (!expect("Total users")) return "no list";
  auto s = screen();
  std::string row;
  for (int r = 8; r < 23; ++r)
    if (s->row(r).rfind(name, 0) == 0) row = s->row(r);
  type(" ");  // past the pause
  expect("]=>");
  return row;
}

// -1 when the confirmation never came, the program did not end in time, or it ended by a signal.
int Node::quit() {
  type("q");
  if (!expect("Are you sure you want to QUIT now")) return -1;
  type("y");
  if (!wait_for_end()) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// pid_ is set to -1 so the destructor does not kill it again, while status_ stays for ended.
void Node::kill_outright() {
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  pid_ = -1;
}

bool Node::ended(int* status) {
  // WNOHANG checks without blocking; once the process is reaped pid_ is -1, and later calls report
  // the same status_.
  if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
  if (status) *status = status_;
  return pid_ < 0;
}

bool Node::wait_for_end(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ended() && std::chrono::steady_clock::now() < deadline)
    if (!read_some(20)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return ended();
}

void Node::hang_up() {
  // Closing the master side is the hang-up the program sees on its terminal.
  close(line_);
  line_ = -1;
  // The game saves within a second of a hang-up; a game that does not end
  // is a failure, and is stopped.
  if (!wait_for_end()) {
    ADD_FAILURE() << "the game did not end after the hang-up";
    kill_outright();
  }
}

int connect_unix_socket(const std::string& path) {
  // SOCK_CLOEXEC keeps the descriptor from passing across exec into programs started later.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path longer than sun_path minus one byte is cut short; the copy always ends in a zero byte.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // connect's errno is saved across close, which may change it.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace tav::test

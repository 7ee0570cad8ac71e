// The sysop's console of a remote call. A door serving a caller has no screen
// or keyboard of its own, so it listens on a Unix-domain socket per node in
// the data directory, "<data directory>/SYSOP<node>.SCK" (mode 0600: only the
// game's own account, or root, may attach). One sysop client at a time is the
// local console: it gets the local output (the call while snoop is on, the
// status line on row 24, the sysop messages) and its bytes are local keys. A
// client leaving is never a hang-up; the call goes on as before.
//
// The door's side is in PosixTerminal (open_console); this file holds the
// socket itself and the client's side, used by the tavrenoth-sysop program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// The console socket's path of a node: data directory, "/", "SYSOP<node>.SCK".
std::string sysop_console_path(std::string_view data_directory, int node);
// The lock file beside a console socket: "SYSOP<node>.LCK" for
// "SYSOP<node>.SCK". It stays when the call ends; only its lock comes and goes.
std::string console_lock_path(const std::string& socket_path);

// The byte (Ctrl-]) with which the sysop detaches; it never reaches the door.
inline constexpr std::uint8_t kDetachByte = 0x1d;

// All that a second client gets before the door closes its connection.
inline constexpr std::string_view kConsoleBusy = "Another sysop is attached to this node.\r\n";

// The door's listening socket.
class ConsoleListener {
 public:
  ConsoleListener() = default;
  ~ConsoleListener() { close(); }
  ConsoleListener(const ConsoleListener&) = delete;
  ConsoleListener& operator=(const ConsoleListener&) = delete;

  // Listens at path with mode 0600. A socket file left there by a copy that
  // died is replaced; anything else at the path is left alone (false).
  // While listening the copy holds the node's lock byte (the first byte of
  // console_lock_path(path)), and a socket whose lock byte another copy
  // holds is that copy's: it is left alone (false), so two calls on one
  // node never take each other's console. Whether a copy listens is told
  // without connecting to it, which it would take for a sysop. A path that
  // no other copy can share (a status channel's, named by the process id)
  // takes no lock file: Guard::None.
  enum class Guard { NodeLock, None };
  bool open(const std::string& path, Guard guard = Guard::NodeLock);
  // Why the last open failed, in a few words for the log ("" when it did not).
  const std::string& problem() const { return problem_; }
  // The listening descriptor, for poll() (−1 when closed).
  int fd() const { return fd_; }
  // Takes one waiting connection, non-blocking. Returns its descriptor, or
  // −1 when none waits or it comes from another (non-root) account.
  int accept_client();
  // Stops listening and removes the socket file, if it is still this one.
  void close();

 private:
  int fd_ = -1;
  int lock_fd_ = -1;  // the lock file, its first byte locked while listening
  std::string path_;
  std::string problem_;
  std::uint64_t dev_ = 0, ino_ = 0;  // of the socket file, to remove only our own
};

// How a sysop's visit to a console ended.
enum class ConsoleEnd {
  Detached,     // the sysop pressed the detach key (or his input ended)
  CallEnded,    // the door closed the console: the call is over
  Busy,         // another sysop is attached to the node; nothing was shown
  Interrupted,  // a signal (SIGHUP, SIGTERM, SIGINT, SIGQUIT) ended the client
  NotRunning,   // no door listens at the path
  NoPermission, // the socket belongs to another account
  Failed,       // anything else; see the detail text
};

// Relays between an attached console socket and the sysop's terminal until
// one of them ends: bytes from keys_in go to the socket (the detach byte
// ends the relay and is not sent), bytes from the socket go to screen_out.
// signal_fd (a signalfd, or −1) ends it as Interrupted.
ConsoleEnd relay_console(int socket_fd, int keys_in, int screen_out, int signal_fd = -1);

// The client: connects to the console at path, puts the terminal keys_in
// into raw mode (restored on every way out), relays, and puts the screen
// back in order. detail gets the system's reason for NotRunning,
// NoPermission and Failed.
ConsoleEnd attach_console(const std::string& path, int keys_in, int screen_out, std::string& detail);

}  // namespace tav

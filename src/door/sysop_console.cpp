#include "door/sysop_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "door/shared_file.h"

namespace tav {

namespace {

// Fills a socket address with path; false when the path does not fit.
bool make_address(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Writes all of the bytes; false when the descriptor fails.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = fd >= 0 ? send(fd, data, size, MSG_NOSIGNAL) : -1;
    if (n < 0 && errno == ENOTSOCK) n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The sysop's terminal in raw mode for the life of the object: every byte of
// every key goes to the door as typed, and the door's output is shown as sent.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd, TCSAFLUSH, &raw) == 0;
  }
  ~RawMode() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::string sysop_console_path(std::string_view data_directory, int node) {
  return std::string(data_directory) + "/SYSOP" + std::to_string(node) + ".SCK";
}

// ------------------------------------------------------------- door's side

std::string console_lock_path(const std::string& socket_path) {
  std::string_view base(socket_path);
  if (base.ends_with(".SCK")) base.remove_suffix(4);
  return std::string(base) + ".LCK";
}

bool ConsoleListener::open(const std::string& path, Guard guard) {
  close();
  problem_.clear();
  auto refuse = [this](std::string why) {
    problem_ = std::move(why);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  };
  sockaddr_un addr;
  if (!make_address(path, addr)) return refuse("the path " + path + " is too long for a socket");
  // The node's lock byte first: a copy that holds it is listening, and its
  // socket is not touched. The kernel lets go of it when a copy dies.
  if (guard == Guard::NodeLock) {
    const std::string lock_path = console_lock_path(path);
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return refuse(lock_path + ": " + std::strerror(errno));
    if (int error = request_ofd_lock(lock_fd_, LockKind::Write, 0, 1); error != 0) {
      if (error == EAGAIN || error == EACCES) return refuse("another copy is listening at " + path);
      return refuse(lock_path + ": " + std::strerror(error));
    }
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // A socket file outlives a copy that was killed; nothing else is ours
    // to remove.
    if (!S_ISSOCK(st.st_mode)) return refuse(path + " is there and is no socket");
    if (unlink(path.c_str()) != 0) return refuse(path + ": " + std::strerror(errno));
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return refuse(std::string("socket: ") + std::strerror(errno));
  // The file is made 0600 from the start, so no other account can slip in
  // between bind and chmod.
  mode_t old_mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0 || stat(path.c_str(), &st) != 0) {
    const std::string why = path + ": " + std::strerror(errno);
    ::close(fd);
    if (bound == 0) unlink(path.c_str());
    return refuse(why);
  }
  fd_ = fd;
  path_ = path;
  dev_ = static_cast<std::uint64_t>(st.st_dev);
  ino_ = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int ConsoleListener::accept_client() {
  if (fd_ < 0) return -1;
  int client = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client < 0) return -1;
  // The file mode already keeps other accounts out; the peer's account is
  // checked as well, in case the directory or the mode was changed.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || (peer.uid != geteuid() && peer.uid != 0)) {
    ::close(client);
    return -1;
  }
  return client;
}

void ConsoleListener::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  struct stat st {};
  // Only this copy's own socket is removed, and before the lock byte is let
  // go, so the next copy on the node finds the place empty.
  if (lstat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == dev_ &&
      static_cast<std::uint64_t>(st.st_ino) == ino_)
    unlink(path_.c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

// ----------------------------------------------------------- client's side

ConsoleEnd relay_console(int socket_fd, int keys_in, int screen_out, int signal_fd) {
  char buf[4096];
  // The door's first bytes are held back while they could still be its
  // refusal, so that a refused sysop is told so once, on a screen left alone.
  std::string first;
  bool deciding = true;
  auto shown = [&](const char* data, std::size_t size) {
    if (deciding) {
      first.append(data, size);
      if (first.size() <= kConsoleBusy.size() && kConsoleBusy.starts_with(first)) return true;
      deciding = false;
      data = first.data();
      size = first.size();
    }
    return write_all(screen_out, data, size);
  };
  // The door's bytes held back when the relay ends otherwise.
  auto release = [&] {
    if (deciding && !first.empty()) write_all(screen_out, first.data(), first.size());
    deciding = false;
  };
  for (;;) {
    pollfd p[3];
    nfds_t n = 0;
    p[n++] = pollfd{socket_fd, POLLIN, 0};
    int ki = -1, si = -1;
    if (keys_in >= 0) {
      ki = static_cast<int>(n);
      p[n++] = pollfd{keys_in, POLLIN, 0};
    }
    if (signal_fd >= 0) {
      si = static_cast<int>(n);
      p[n++] = pollfd{signal_fd, POLLIN, 0};
    }
    if (poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      return ConsoleEnd::Failed;
    }
    if (si >= 0 && p[si].revents) {
      release();
      signalfd_siginfo info;
      ssize_t ignored = read(signal_fd, &info, sizeof info);  // taken, so it is not delivered later
      (void)ignored;
      return ConsoleEnd::Interrupted;
    }
    // The door's output first, so the screen is complete when anything ends.
    if (p[0].revents) {
      ssize_t got = read(socket_fd, buf, sizeof buf);
      if (got > 0) {
        if (!shown(buf, static_cast<std::size_t>(got))) return ConsoleEnd::Failed;
        continue;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (deciding && first == kConsoleBusy) return ConsoleEnd::Busy;
        release();
        return ConsoleEnd::CallEnded;
      }
    }
    if (ki >= 0 && p[ki].revents) {
      ssize_t got = read(keys_in, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        release();
        return ConsoleEnd::Detached;
      }
      auto size = static_cast<std::size_t>(got);
      const void* detach = std::memchr(buf, kDetachByte, size);
      std::size_t keep = detach ? static_cast<std::size_t>(static_cast<const char*>(detach) - buf) : size;
      if (keep > 0 && !write_all(socket_fd, buf, keep)) {
        release();
        return ConsoleEnd::CallEnded;
      }
      if (detach) {
        release();
        return ConsoleEnd::Detached;
      }
    }
  }
}

ConsoleEnd attach_console(const std::string& path, int keys_in, int screen_out, std::string& detail) {
  sockaddr_un addr;
  if (!make_address(path, addr)) {
    detail = "the path is too long for a socket";
    return ConsoleEnd::Failed;
  }
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int error = errno;
    if (sock >= 0) close(sock);
    detail = std::strerror(error);
    if (error == ENOENT || error == ECONNREFUSED) return ConsoleEnd::NotRunning;
    if (error == EACCES || error == EPERM) return ConsoleEnd::NoPermission;
    return ConsoleEnd::Failed;
  }
  // Signals that would end the client are taken where it waits, so the
  // terminal is always put back.
  sigset_t set, old_set;
  sigemptyset(&set);
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old_set);
  int signal_fd = signalfd(-1, &set, SFD_CLOEXEC);
  struct sigaction ignore_pipe {}, old_pipe {};
  ignore_pipe.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore_pipe, &old_pipe);

  ConsoleEnd end;
  {
    RawMode raw(keys_in);
    end = relay_console(sock, keys_in, screen_out, signal_fd);
    if (end != ConsoleEnd::Busy && isatty(screen_out)) {
      // Whole screen scrolls again, plain colours, cursor shown, below the picture.
      static constexpr std::string_view kReset = "\x1b[r\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
      write_all(screen_out, kReset.data(), kReset.size());
    }
  }
  if (end == ConsoleEnd::Failed) detail = "the terminal or the console socket failed";
  if (signal_fd >= 0) close(signal_fd);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigprocmask(SIG_SETMASK, &old_set, nullptr);
  close(sock);
  return end;
}

}  // namespace tav

#include "door/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tav {

PosixTerminal::PosixTerminal(Fds fds, Clock& clock) : fds_(fds), clock_(clock) {
  signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  setup_console();
  setup_line();
}

void PosixTerminal::setup_console() {
  if (!raw_ && fds_.console_in >= 0 && isatty(fds_.console_in) && tcgetattr(fds_.console_in, &saved_) == 0) {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(fds_.console_in, TCSAFLUSH, &raw) == 0;
  }
  if (fds_.console_out >= 0 && isatty(fds_.console_out)) {
    winsize ws{};
    if (ioctl(fds_.console_out, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 25) {
      status_row_ = true;
      // Rows 0 to 23 scroll; row 24 keeps the sysop's status line.
      console_buf_ += "\x1b[1;24r";
    }
  }
}

void PosixTerminal::use_line_as_console() {
  if (fds_.line_in < 0 || fds_.console_in >= 0 || fds_.console_out >= 0 || restored_) return;
  if (line_raw_) {
    // The line's raw mode serves the console; it is put back the same way.
    saved_ = line_saved_;
    raw_ = true;
    line_raw_ = false;
  }
  fds_.console_in = fds_.line_in;
  fds_.console_out = fds_.line_out;
  fds_.line_in = fds_.line_out = -1;
  console_buf_ += line_buf_;
  line_buf_.clear();
  // Whatever the caller typed already counts as typed at the console.
  for (std::uint8_t b : line_bytes_) keys_.push_back(LocalKey{b, 0});
  line_bytes_.clear();
  setup_console();
}

void PosixTerminal::setup_line() {
  if (fds_.line_in < 0) return;
  struct stat st {};
  // A socket straight from the network speaks telnet.
  line_decoder_.set_telnet(fstat(fds_.line_in, &st) == 0 && S_ISSOCK(st.st_mode));
  // A pseudo-terminal as the line must not cook, echo or make signals of
  // the caller's keys.
  if (!line_raw_ && fds_.line_in != fds_.console_in && isatty(fds_.line_in) &&
      tcgetattr(fds_.line_in, &line_saved_) == 0) {
    termios raw = line_saved_;
    cfmakeraw(&raw);
    line_raw_ = tcsetattr(fds_.line_in, TCSANOW, &raw) == 0;
  }
}

bool PosixTerminal::attach_line(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  fds_.line_in = fds_.line_out = fd;
  setup_line();
  return true;
}

bool PosixTerminal::open_console(const std::string& path) {
  if (restored_) return false;
  return listener_.open(path);
}

void PosixTerminal::write_new_console(std::string_view bytes) {
  if (client_fd_ >= 0) client_buf_.append(bytes);
}

bool PosixTerminal::console_attached() {
  bool is_new = client_is_new_;
  client_is_new_ = false;
  return is_new;
}

void PosixTerminal::accept_client() {
  int fd = listener_.accept_client();
  if (fd < 0) return;
  if (client_fd_ >= 0) {
    ssize_t ignored = send(fd, kConsoleBusy.data(), kConsoleBusy.size(), MSG_NOSIGNAL);
    (void)ignored;
    close(fd);
    return;
  }
  client_fd_ = fd;
  client_is_new_ = true;
  // The client is an 80 x 25 screen: rows 1 to 24 scroll, row 25 keeps the
  // status line. It starts blank; the door paints the rest.
  client_buf_ = "\x1b[0m\x1b[1;24r\x1b[2J\x1b[H";
}

void PosixTerminal::drop_client() {
  close(client_fd_);
  client_fd_ = -1;
  client_is_new_ = false;
  client_buf_.clear();
  // Keys it sent stand; a sequence it left half-sent is forgotten.
  client_decoder_ = KeyDecoder{};
}

void PosixTerminal::flush_client() {
  // The client's socket never blocks the call: what it cannot take now
  // waits for the next flush, and a client that takes nothing for long is
  // let go.
  static constexpr std::size_t kMaxBacklog = 1 << 20;
  std::size_t done = 0;
  while (done < client_buf_.size()) {
    ssize_t n = send(client_fd_, client_buf_.data() + done, client_buf_.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      drop_client();
      return;
    }
  }
  client_buf_.erase(0, done);
  if (client_buf_.size() > kMaxBacklog) drop_client();
}

PosixTerminal::~PosixTerminal() {
  restore_console();
  if (signal_fd_ >= 0) close(signal_fd_);
}

void PosixTerminal::restore_console() {
  if (restored_) return;
  restored_ = true;
  if (status_row_) {
    console_buf_ += "\x1b[r\x1b[25;1H\r\n";
    status_row_ = false;
  }
  if (fds_.console_out >= 0) console_buf_ += "\x1b[0m\x1b[?25h";
  flush();
  if (raw_) {
    tcsetattr(fds_.console_in, TCSAFLUSH, &saved_);
    raw_ = false;
  }
  if (line_raw_) {
    tcsetattr(fds_.line_in, TCSANOW, &line_saved_);
    line_raw_ = false;
  }
  if (client_fd_ >= 0) drop_client();
  listener_.close();
}

void PosixTerminal::remote_write(std::string_view bytes) {
  if (fds_.line_out >= 0 && carrier_) line_buf_.append(bytes);
}

void PosixTerminal::local_write(std::string_view bytes) {
  if (fds_.console_out >= 0) console_buf_.append(bytes);
  if (client_fd_ >= 0) client_buf_.append(bytes);
}

void PosixTerminal::write_all(int fd, std::string& buffer, bool is_line) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = write(fd, buffer.data() + done, buffer.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 10'000) <= 0) break;  // a line that takes nothing for 10 s is gone
    } else {
      if (is_line) carrier_ = false;  // EPIPE and friends: the caller has gone
      break;
    }
  }
  buffer.clear();
}

void PosixTerminal::flush() {
  if (client_fd_ >= 0 && !client_buf_.empty()) flush_client();
  if (!console_buf_.empty() && fds_.console_out >= 0)
    write_all(fds_.console_out, console_buf_, fds_.line_out < 0);
  if (!line_buf_.empty()) {
    if (carrier_ && fds_.line_out >= 0)
      write_all(fds_.line_out, line_buf_, true);
    else
      line_buf_.clear();
  }
}

void PosixTerminal::drain_signals() {
  if (signal_fd_ < 0) return;
  signalfd_siginfo info;
  while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    // SIGHUP is a lost carrier; SIGTERM ends the call the same orderly way.
    carrier_ = false;
  }
}

void PosixTerminal::decode_keys(const std::uint8_t* bytes, std::size_t n, KeyDecoder& decoder,
                                std::int64_t& esc_since) {
  for (std::size_t i = 0; i < n; ++i) {
    bool was_pending = decoder.pending();
    std::size_t keys_before = keys_.size();
    decoder.feed(bytes[i], keys_);
    // A sequence that begins with this byte (also right after one that
    // ended in the same read) gets its own 50 ms from now.
    if (decoder.pending() && (!was_pending || keys_.size() != keys_before)) esc_since = clock_.monotonic_ms();
  }
}

void PosixTerminal::read_console() {
  std::uint8_t buf[256];
  ssize_t n = read(fds_.console_in, buf, sizeof buf);
  if (n > 0) {
    last_input_ms_ = looked_at_;
    decode_keys(buf, static_cast<std::size_t>(n), decoder_, esc_since_);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The console is gone: where it is the caller's, that is a hang-up.
    if (fds_.line_in < 0) carrier_ = false;
    fds_.console_in = -1;
  }
}

void PosixTerminal::read_client() {
  std::uint8_t buf[256];
  ssize_t n = read(client_fd_, buf, sizeof buf);
  if (n > 0)
    decode_keys(buf, static_cast<std::size_t>(n), client_decoder_, client_esc_since_);
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    drop_client();  // the sysop went; the call goes on
}

void PosixTerminal::read_line_bytes() {
  std::uint8_t buf[512];
  ssize_t n = read(fds_.line_in, buf, sizeof buf);
  if (n > 0) {
    last_input_ms_ = looked_at_;
    std::string reply;
    for (ssize_t i = 0; i < n; ++i) {
      bool was_pending = line_decoder_.pending();
      std::size_t before = line_bytes_.size();
      line_decoder_.feed(buf[i], line_bytes_, reply);
      // Each new escape sequence gets its own window to complete.
      if (line_decoder_.pending() && (!was_pending || line_bytes_.size() != before))
        line_esc_since_ = clock_.monotonic_ms();
    }
    if (!reply.empty()) line_buf_ += reply;
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    carrier_ = false;  // end of file, EIO of a closed pseudo-terminal: hang-up
  }
}

void PosixTerminal::poll_once(std::int64_t timeout_ms, bool want_input) {
  pollfd p[6];
  int n = 0;
  int ci = -1, si = -1, li = -1, ai = -1, wi = -1;
  if (signal_fd_ >= 0) p[n++] = pollfd{signal_fd_, POLLIN, 0};
  if (want_input && fds_.console_in >= 0) {
    ci = n;
    p[n++] = pollfd{fds_.console_in, POLLIN, 0};
  }
  if (client_fd_ >= 0 && (want_input || !client_buf_.empty())) {
    si = n;
    // A sysop client that could not take all its output gets the rest as
    // soon as it can.
    short events = want_input ? POLLIN : 0;
    if (!client_buf_.empty()) events |= POLLOUT;
    p[n++] = pollfd{client_fd_, events, 0};
  }
  if (want_input && fds_.line_in >= 0 && carrier_) {
    li = n;
    p[n++] = pollfd{fds_.line_in, POLLIN | POLLRDHUP, 0};
  }
  if (want_input && listener_.fd() >= 0) {
    ai = n;
    p[n++] = pollfd{listener_.fd(), POLLIN, 0};
  }
  // Tools asking what the call does are answered in pauses too.
  if (status_listener_.fd() >= 0) {
    wi = n;
    p[n++] = pollfd{status_listener_.fd(), POLLIN, 0};
  }
  int timeout = timeout_ms < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout_ms, 1 << 30));
  int r = poll(p, static_cast<nfds_t>(n), timeout);
  if (want_input) looked_at_ = clock_.monotonic_ms();
  if (r <= 0) return;
  if (signal_fd_ >= 0 && p[0].revents) drain_signals();
  if (ci >= 0 && p[ci].revents && fds_.console_in >= 0) read_console();
  if (si >= 0 && (p[si].revents & POLLOUT) && client_fd_ >= 0) flush_client();
  if (si >= 0 && (p[si].revents & ~POLLOUT) && client_fd_ >= 0) read_client();
  if (li >= 0 && p[li].revents) {
    if (p[li].revents & POLLIN)
      read_line_bytes();
    else
      carrier_ = false;  // POLLHUP, POLLERR or POLLRDHUP with nothing left to read
  }
  if (ai >= 0 && p[ai].revents) accept_client();
  if (wi >= 0 && p[wi].revents) answer_status();
}

bool PosixTerminal::open_status_channel(const std::string& path,
                                        std::function<std::string(std::int64_t idle_ms)> answer) {
  // The path holds this process's id: no other copy listens there, and a
  // lock file of its own would be left behind by every call.
  if (restored_ || !status_listener_.open(path, ConsoleListener::Guard::None)) return false;
  status_answer_ = std::move(answer);
  last_input_ms_ = clock_.monotonic_ms();
  return true;
}

void PosixTerminal::answer_status() {
  // A few at a time: a tool that asks in a loop cannot hold up the call.
  for (int i = 0; i < 4; ++i) {
    const int fd = status_listener_.accept_client();
    if (fd < 0) return;
    const std::string text = status_answer_ ? status_answer_(clock_.monotonic_ms() - last_input_ms_) : std::string();
    // A short line into an empty socket: it fits, or the tool is gone.
    const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)sent;
    close(fd);
  }
}

bool PosixTerminal::looked_just_now() {
  // Within the same or the next millisecond: the checks of one prompt (the
  // keys typed ahead, the console's and the line's) and the work between a
  // key and the next prompt cost no second look.
  return clock_.monotonic_ms() - looked_at_ <= 1;
}

bool PosixTerminal::local_key_waiting() {
  if (keys_.empty() && !looked_just_now()) poll_once(0, true);
  if (decoder_.pending() && clock_.monotonic_ms() - esc_since_ >= KeyDecoder::kEscTimeoutMs)
    decoder_.expire(keys_);
  if (client_decoder_.pending() && clock_.monotonic_ms() - client_esc_since_ >= KeyDecoder::kEscTimeoutMs)
    client_decoder_.expire(keys_);
  return !keys_.empty();
}

LocalKey PosixTerminal::read_local_key() {
  LocalKey k = keys_.front();
  keys_.pop_front();
  return k;
}

bool PosixTerminal::remote_byte_waiting() {
  if (line_bytes_.empty() && carrier_ && !looked_just_now()) poll_once(0, true);
  if (line_decoder_.pending() && clock_.monotonic_ms() - line_esc_since_ >= KeyDecoder::kEscTimeoutMs)
    line_decoder_.expire(line_bytes_);
  return !line_bytes_.empty();
}

int PosixTerminal::read_remote_byte() {
  int b = line_bytes_.front();
  line_bytes_.pop_front();
  return b;
}

bool PosixTerminal::carrier() {
  // Signals are read where the program waits (the signal descriptor is in
  // every poll), so asking costs no system call.
  return carrier_;
}

void PosixTerminal::wait_input(std::int64_t timeout_ms) {
  flush();
  if (!keys_.empty() || !line_bytes_.empty() || !carrier_) return;
  std::int64_t since = -1;
  if (decoder_.pending()) since = esc_since_;
  if (client_decoder_.pending() && (since < 0 || client_esc_since_ < since)) since = client_esc_since_;
  if (line_decoder_.pending() && (since < 0 || line_esc_since_ < since)) since = line_esc_since_;
  if (since >= 0) {
    std::int64_t left = KeyDecoder::kEscTimeoutMs - (clock_.monotonic_ms() - since);
    timeout_ms = timeout_ms < 0 ? std::max<std::int64_t>(0, left) : std::min(timeout_ms, std::max<std::int64_t>(0, left));
  }
  poll_once(timeout_ms, true);
}

void PosixTerminal::sleep_ms(std::int64_t ms) {
  flush();
  std::int64_t until = clock_.monotonic_ms() + ms;
  // Only the signals are watched, so that a hang-up still ends the pause.
  while (carrier_) {
    std::int64_t left = until - clock_.monotonic_ms();
    if (left <= 0) break;
    poll_once(left, false);
  }
}

}  // namespace tav

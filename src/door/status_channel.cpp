#include "door/status_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/clock.h"

namespace tav {

namespace {

constexpr std::string_view kPrefix = "STATUS";
constexpr std::string_view kSuffix = ".SCK";

// The process id in a status channel's file name, or 0 for another name.
int pid_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::stoi(std::string(digits));
}

// A non-blocking connection to the socket at path, or −1 when nobody
// listens there (the copy has ended).
int connect_to(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EAGAIN &&
      errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string status_channel_path(std::string_view data_directory) {
  return std::string(data_directory) + "/" + std::string(kPrefix) + std::to_string(getpid()) + std::string(kSuffix);
}

std::vector<CopyReply> ask_running_copies(const std::string& data_directory, int timeout_ms) {
  struct Asked {
    CopyReply reply;
    int fd = -1;
    bool done = false;
  };
  std::vector<Asked> asked;
  if (DIR* dir = opendir(data_directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const int pid = pid_of(entry->d_name);
      if (pid <= 0) continue;
      const std::string path = data_directory + "/" + entry->d_name;
      // A copy that was killed left its socket file behind.
      if (kill(pid, 0) != 0 && errno == ESRCH) {
        unlink(path.c_str());
        continue;
      }
      const int fd = connect_to(path);
      if (fd < 0) continue;  // ended (or ending): nobody listens
      Asked a;
      a.reply.pid = pid;
      a.fd = fd;
      asked.push_back(a);
    }
    closedir(dir);
  }

  // Every copy is asked at once: a stopped one costs the time limit once.
  const std::int64_t deadline = monotonic_ns() / 1'000'000 + timeout_ms;
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Asked*> whose;
    for (Asked& a : asked)
      if (!a.done) {
        waiting.push_back(pollfd{a.fd, POLLIN, 0});
        whose.push_back(&a);
      }
    const std::int64_t left = deadline - monotonic_ns() / 1'000'000;
    if (waiting.empty() || left <= 0) break;
    const int ready = poll(waiting.data(), waiting.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      Asked& a = *whose[i];
      char buffer[1024];
      const ssize_t got = read(a.fd, buffer, sizeof buffer);
      if (got > 0) {
        a.reply.text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        a.done = true;
        // A copy that closed without a word has ended meanwhile.
        a.reply.answered = got == 0 && !a.reply.text.empty();
        if (!a.reply.answered) a.reply.pid = 0;
      }
    }
  }
  std::vector<CopyReply> replies;
  for (Asked& a : asked) {
    close(a.fd);
    if (a.done && a.reply.pid == 0) continue;
    if (!a.done) a.reply.text.clear();
    replies.push_back(a.reply);
  }
  std::sort(replies.begin(), replies.end(), [](const CopyReply& a, const CopyReply& b) { return a.pid < b.pid; });
  return replies;
}

}  // namespace tav

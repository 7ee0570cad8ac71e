// Descriptors for the tests that run the real terminal: one closed at the end
// of a test, a connected socket pair, writing bytes to one and taking what
// has arrived.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tav::test {

// Closes the descriptor it holds when it is still open at the end of a test.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Two connected stream sockets: a caller's line and the caller's end.
struct SocketPair {
  Fd near, far;
  // False (with a test failure) when the system gave none.
  bool open() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return false;
    }
    near.fd = sv[0];
    far.fd = sv[1];
    return true;
  }
};

inline void put(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What has arrived on a socket so far, without waiting.
inline std::string received(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace tav::test

// Descriptors for the tests that run the real terminal: one closed at the end
// of a test, a connected socket pair, and writing bytes to one.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace tav::test

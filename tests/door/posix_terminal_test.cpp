// The real terminal on real descriptors: a pipe or socket pair as the
// caller's line, a pseudo-terminal as the local console. Waits here are real
// but bounded; nothing asserts on how long they took.
#include "door/posix_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/descriptors.h"

namespace tav {
namespace {

using test::Fd;
using test::put;
using test::SocketPair;

// Waits (up to about two seconds) for a byte from the caller.
bool await_byte(PosixTerminal& t) {
  for (int i = 0; i < 20 && t.carrier(); ++i) {
    if (t.remote_byte_waiting()) return true;
    t.wait_input(100);
  }
  return t.remote_byte_waiting();
}

bool await_key(PosixTerminal& t) {
  for (int i = 0; i < 20; ++i) {
    if (t.local_key_waiting()) return true;
    t.wait_input(200);
  }
  return false;
}

// Waits (up to about two seconds) for the line to drop.
bool await_hangup(PosixTerminal& t) {
  for (int i = 0; i < 20 && t.carrier(); ++i) t.wait_input(100);
  return !t.carrier();
}

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sockets.open()); }
  SystemClock clock;
  SocketPair sockets;
  Fd& line = sockets.near;
  Fd& peer = sockets.far;
};

TEST_F(LineTest, BytesFromTheCallerAreReadAndOutputReachesHim) {
  PosixTerminal t({-1, -1, line.fd, line.fd}, clock);
  put(peer.fd, "hi\x80");
  ASSERT_TRUE(await_byte(t));
  std::string got;
  while (got.size() < 3 && await_byte(t)) got += static_cast<char>(t.read_remote_byte());
  EXPECT_EQ(got, "hi\x80");  // all 8 bits come through; the door keeps 7

  t.remote_write("Welcome\r\n");
  t.flush();
  char buf[32] = {};
  ASSERT_EQ(read(peer.fd, buf, sizeof buf), 9);
  EXPECT_EQ(std::string(buf), "Welcome\r\n");
  EXPECT_TRUE(t.carrier());
}

TEST_F(LineTest, ClosingThePeerDropsTheCarrier) {
  PosixTerminal t({-1, -1, line.fd, line.fd}, clock);
  put(peer.fd, "x");
  peer.reset();
  // What came before the hang-up is still read.
  ASSERT_TRUE(await_byte(t));
  EXPECT_EQ(t.read_remote_byte(), 'x');
  EXPECT_TRUE(await_hangup(t));
}

TEST_F(LineTest, WritingToAClosedPeerDropsTheCarrierWithoutASignal) {
  PosixTerminal t({-1, -1, line.fd, line.fd}, clock);
  peer.reset();
  t.remote_write("anyone there?");
  t.flush();  // EPIPE, not a SIGPIPE that would end the test program
  EXPECT_FALSE(t.carrier());
  t.remote_write("dropped");
  t.flush();
}

TEST_F(LineTest, AWaitWithNothingArrivingReturnsAfterTheTimeOut) {
  PosixTerminal t({-1, -1, line.fd, line.fd}, clock);
  t.wait_input(20);
  EXPECT_FALSE(t.remote_byte_waiting());
  EXPECT_TRUE(t.carrier());
  t.sleep_ms(20);
  EXPECT_TRUE(t.carrier());
}

TEST_F(LineTest, SighupIsALostCarrier) {
  PosixTerminal t({-1, -1, line.fd, line.fd}, clock);  // takes SIGHUP through its signalfd
  ASSERT_EQ(raise(SIGHUP), 0);
  t.wait_input(0);  // signals are taken where the program waits
  EXPECT_FALSE(t.carrier());
}

TEST(PipeLine, EndOfFileOnAPipeIsAHangup) {
  SystemClock clock;
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  Fd line_in{in[0]}, peer_out{in[1]}, peer_in{out[0]}, line_out{out[1]};
  PosixTerminal t({-1, -1, line_in.fd, line_out.fd}, clock);
  put(peer_out.fd, "ok");
  ASSERT_TRUE(await_byte(t));
  EXPECT_EQ(t.read_remote_byte(), 'o');
  EXPECT_EQ(t.read_remote_byte(), 'k');
  peer_out.reset();
  EXPECT_TRUE(await_hangup(t));
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master.fd, &slave.fd, nullptr, nullptr, nullptr), 0);
  }
  SystemClock clock;
  Fd master, slave;
};

TEST_F(ConsoleTest, CursorKeysArriveAsKeypadDigitsWithTheirScanCodes) {
  PosixTerminal t({slave.fd, slave.fd, -1, -1}, clock);
  put(master.fd, "\x1b[Ab\x1b[21~");
  ASSERT_TRUE(await_key(t));
  LocalKey k = t.read_local_key();
  EXPECT_EQ(k.ch, '8');
  EXPECT_EQ(k.scan, scan::Up);
  ASSERT_TRUE(await_key(t));
  EXPECT_EQ(t.read_local_key().ch, 'b');
  ASSERT_TRUE(await_key(t));
  k = t.read_local_key();
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, scan::F10);
}

TEST_F(ConsoleTest, ALoneEscapeArrivesAfterItsWindow) {
  PosixTerminal t({slave.fd, slave.fd, -1, -1}, clock);
  put(master.fd, "\x1b");
  ASSERT_TRUE(await_key(t));
  EXPECT_EQ(t.read_local_key().ch, 27);
  EXPECT_FALSE(t.local_key_waiting());
}

TEST_F(ConsoleTest, AnEscapeThatFollowsAKeyInTheSameReadGetsItsOwnWindow) {
  FakeClock fake(1'000'000);  // the ESC window is measured on this clock
  PosixTerminal t({slave.fd, slave.fd, -1, -1}, fake);
  put(master.fd, "\x1b");
  t.wait_input(1000);
  EXPECT_FALSE(t.local_key_waiting());
  fake.advance_ms(40);
  put(master.fd, "[A\x1b");  // Up, then the start of the next key
  ASSERT_TRUE(await_key(t));
  EXPECT_EQ(t.read_local_key().scan, scan::Up);
  fake.advance_ms(20);  // 60 ms after the first ESC, 20 after the second
  EXPECT_FALSE(t.local_key_waiting());
  put(master.fd, "[B");
  ASSERT_TRUE(await_key(t));
  EXPECT_EQ(t.read_local_key().scan, scan::Down);
}

TEST_F(ConsoleTest, RawModeWhileRunningAndRestoredAfter) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave.fd, &before), 0);
  {
    PosixTerminal t({slave.fd, slave.fd, -1, -1}, clock);
    termios during{};
    ASSERT_EQ(tcgetattr(slave.fd, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
    // Enter and Ctrl-C reach the game as keys, untranslated.
    put(master.fd, "\r\x03");
    ASSERT_TRUE(await_key(t));
    EXPECT_EQ(t.read_local_key().ch, '\r');
    ASSERT_TRUE(await_key(t));
    EXPECT_EQ(t.read_local_key().ch, 3);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave.fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(ConsoleTest, InALocalGameLosingTheConsoleIsAHangup) {
  PosixTerminal t({slave.fd, slave.fd, -1, -1}, clock);
  master.reset();
  EXPECT_TRUE(await_hangup(t));
}

}  // namespace
}  // namespace tav

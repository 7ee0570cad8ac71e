#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

TEST(Startup, LocalGameAsksNameThenColourThenShowsTitleAndQuits) {
  GameHarness h;
  // An empty name is asked again; the name is kept to 18 characters.
  h.term.keys("\r").keys("abcdefghijklmnopqrstu\r").keys("n").keys("q");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.game.user_name, "ABCDEFGHIJKLMNOPQR");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(0), "              W e l c o m e  t o  T a v r e n o t h !   6.1-Alpha") << s->dump();
  EXPECT_EQ(s->row(6), "                        There is no ruler at this time.") << s->dump();
  EXPECT_EQ(s->row(17), "                         No current highest characters") << s->dump();
  EXPECT_NE(s->find(22, "Do you have a character to run (Q to quit)?"), -1) << s->dump();
  EXPECT_NE(s->find(23, "Returning you to Reality..."), -1) << s->dump();
}

}  // namespace
}  // namespace tav::test

// The copy of the caller's screen: what it paints again must look, in a real
// terminal emulator, exactly like what the caller's terminal shows.
#include "door/screen_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vterm_screen.h"

namespace tav {
namespace {

using test::VtermScreen;

// Every cell, its look and the cursor of two screens are the same.
void expect_same(const VtermScreen& want, const VtermScreen& got, const std::string& what) {
  for (int r = 0; r < ScreenCopy::kRows; ++r) {
    ASSERT_EQ(got.row(r), want.row(r)) << what << ", row " << r << "\nwant:\n" << want.dump() << "got:\n" << got.dump();
    for (int c = 0; c < ScreenCopy::kColumns; ++c) {
      test::Cell w = want.cell(r, c), g = got.cell(r, c);
      ASSERT_TRUE(w.fg == g.fg && w.bg == g.bg && w.bold == g.bold && w.blink == g.blink)
          << what << ", row " << r << " column " << c;
    }
  }
  EXPECT_EQ(got.cursor_row(), want.cursor_row()) << what;
  EXPECT_EQ(got.cursor_col(), want.cursor_col()) << what;
}

// Pieces of what the game sends: screens, colours, fields rewritten in place,
// a line that wraps, a screen that scrolls, the saved cursor of the warning.
const std::vector<std::pair<std::string, std::string>> kStreams = {
    {"a new screen with a coloured panel",
     "\x1b[2J\x1b[1;1H\x1b[1;33mTHORIN\x1b[0m is in \x1b[36mthe Misty Mountains\x1b[0m\r\n"
     "\x1b[2;1H\x1b[32;44mEnergy 100\x1b[K\x1b[0m\x1b[8;1H\x1b[1;33m[\x1b[1;36m44\x1b[1;33m]=>\x1b[0m\x1b[K"},
    {"a field rewritten in place", "\x1b[3;10HOld value  \x1b[3;10H\x1b[5;31mNew\x1b[0m \b"},
    {"a wrapped line and the cursor waiting to wrap",
     "\x1b[5;1H" + std::string(100, 'x') + "\x1b[7;1H" + std::string(80, 'y')},
    {"scrolling past the bottom", [] {
       std::string s = "\x1b[2J\x1b[H";
       for (int i = 0; i < 30; ++i) s += "line " + std::to_string(i) + "\r\n";
       return s + "\x1b[42mlast\x1b[0m";
     }()},
    // (The emulator keeps a cursor saved by ESC 7, the same as ESC [ s.)
    {"a saved cursor", "\x1b[8;5H\x1b[1;33mx\x1b" "7\x1b[1;5;33;41m\x1b[22;1HTime Warning\x1b" "8"},
    {"a cursor saved and not yet restored", "\x1b[8;5H\x1b[1;33mx\x1b" "7\x1b[1;5;33;41m\x1b[22;1HTime"},
    {"a hidden cursor, erasures and moves",
     "\x1b[?25l\x1b[4;1Habcdefgh\x1b[4;4H\x1b[1K\x1b[10;1Hrow ten\x1b[10;5H\x1b[J\x1b[2A\x1b[3Cz\tq"},
};

TEST(ScreenCopy, ARepaintOnABlankTerminalLooksLikeTheCallersScreen) {
  for (const auto& [what, stream] : kStreams) {
    VtermScreen caller(ScreenCopy::kRows, 80);
    ScreenCopy copy;
    caller.feed(stream);
    copy.feed(stream);
    VtermScreen console(ScreenCopy::kRows, 80);
    console.feed("\x1b[0m\x1b[2J\x1b[H" + copy.repaint());
    expect_same(caller, console, what);
    // What is sent next lands where it lands on the caller's terminal, also
    // after the saved cursor is restored.
    caller.feed("!!\x1b" "8?");
    console.feed("!!\x1b" "8?");
    expect_same(caller, console, what + ", then more");
  }
}

TEST(ScreenCopy, WhatAChatWroteOverIsPutBack) {
  const std::string chat =
      "\r\nHi this is your SysOp. Sorry to break in and chat...\r\n\x1b[1mHello\x1b[0mthere\r\n" +
      std::string(90, 'c') + "\r\nReturning to program...\r\n\r\n";
  for (const auto& [what, stream] : kStreams) {
    VtermScreen before(ScreenCopy::kRows, 80), caller(ScreenCopy::kRows, 80);
    ScreenCopy copy;
    before.feed(stream);
    caller.feed(stream);
    copy.feed(stream);
    const ScreenCopy saved = copy;
    caller.feed(chat);
    copy.feed(chat);
    std::string back = saved.repaint_over(copy);
    caller.feed(back);
    copy.feed(back);
    expect_same(before, caller, what);
    EXPECT_EQ(saved.repaint_over(copy).find("Hi this"), std::string::npos);
  }
}

TEST(ScreenCopy, OnlyTheRowsThatDifferAreWrittenAgain) {
  ScreenCopy shown, now;
  const std::string screen = "\x1b[2J\x1b[1;1HTop row\x1b[12;1HMiddle row\x1b[24;1HBottom row";
  shown.feed(screen);
  now.feed(screen);
  shown.feed("\x1b[12;1HSomething else\x1b[K");
  std::string bytes = now.repaint_over(shown);
  EXPECT_NE(bytes.find("Middle row"), std::string::npos);
  EXPECT_EQ(bytes.find("Top row"), std::string::npos);
  EXPECT_EQ(bytes.find("Bottom row"), std::string::npos);
}

}  // namespace
}  // namespace tav

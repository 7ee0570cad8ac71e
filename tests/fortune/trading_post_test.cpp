// The trading post: the goods offered by distance, buying each item, the
// most a caller may ask for, cheats warned and then punished, the merchant's
// theft, books, the gem trade, the blessing, a gem value that is no price,
// and a visit as the caller sees it. Each case arranges the generator so that
// its draws give what the case needs, and checks that exactly those draws
// were taken and every key was read.
#include "fortune/trading_post.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/rule_scene.h"

namespace tav::test {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Leaving the post with both steps 0: the character stays where it stood.
constexpr Draw kStay = is(50, 25);
// The theft draw: d < 0.02 steals.
constexpr Draw kHonest = within(100, 2, 99);
constexpr Draw kThief = within(100, 0, 1);

// A character of level 20 with 10,000 gold at the post (4900, −4900), which
// offers all eight kinds of goods.
CharacterRecord trader() {
  CharacterRecord r = make_character("TRADER", 20, 2);
  r.status = kStatusInGame;
  r.x = 4900;
  r.y = -4900;
  r.max_energy = 1000;
  r.energy = 500;
  r.gold = 10000;
  r.brains = 100;
  return r;
}

// One visit or more, with the configuration's gem value at 500.
struct Post : RuleScene {
  CharacterRecord r = trader();

  void visit(const std::vector<Draw>& draws, std::string_view keys) {
    play(draws, keys, [&] { trading_post(h.game, r); });
  }
  // The screen as it stood just after `text` was shown.
  std::unique_ptr<VtermScreen> after(std::string_view text, int nth = 1) const {
    auto s = h.local_screen_after(text, nth);
    EXPECT_NE(s, nullptr) << "never shown: " << text;
    return s ? std::move(s) : std::make_unique<VtermScreen>(25, 80);
  }
};

constexpr const char* kWarning = "Come on, merchants aren't stupid.  Stop cheating.";

TEST(TradingPost, TheGoodsOfferedGrowWithTheDistanceOut) {
  struct Case {
    std::int32_t x;
    int offered;
  } cases[] = {
      {0, 1}, {-99, 1}, {100, 2}, {-400, 3}, {900, 4}, {2500, 6}, {3600, 7}, {-4900, 8}, {10000, 8},
      {2147395600, 8}, {std::numeric_limits<std::int32_t>::min(), 8},
  };
  for (const Case& c : cases) {
    Post p;
    p.r.x = c.x;
    p.r.y = c.x;
    p.visit({kStay, kStay}, "L");
    auto screen = p.after("[]=>");
    EXPECT_EQ(screen->row(5 + c.offered).substr(0, 2), std::to_string(c.offered) + " ") << c.x;
    EXPECT_EQ(screen->row(6 + c.offered), "") << c.x;
  }
}

// Each item bought in a small amount: what it costs and what it gives.
TEST(TradingPost, BuyingEachItem) {
  struct Case {
    const char* what;
    const char* keys;  // before the "L" that leaves
    std::vector<Draw> draws;  // before the two of leaving
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
    const char* offer;     // row 15
    const char* question;  // row 16, before the answer
  } cases[] = {
      {"mana", "1100\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 9900; r.mana = 100; },
       "Mana is one per 1 gold piece.", "How much do you want (5300 max)?"},
      {"mana, after P", "p1100\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 9900; r.mana = 100; },
       "Mana is one per 1 gold piece.", "How much do you want (5300 max)?"},
      {"shields", "210\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 9950; r.shield = 10; },
       "Shields are 5 per +1.", "How many do you want (2000 max)?"},
      {"books", "32\r", {kHonest, within(100, 0, 99), is(8, 7)}, nullptr,
       [](CharacterRecord& r) { r.gold = 9600; r.brains = 154; },
       "A book cost 200 gold pieces.", "How many do you want (50 max)?"},
      {"weapon enchantments", "43\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 8500; r.sword = 3; },
       "Weapon enchantments are 500 gold pieces per + 1.", "How many + do you want (20 max)?"},
      {"charms", "52\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 8000; r.charms = 2; },
       "A charm costs 1000 gold pieces.", "How many do you want (10 max)?"},
      {"quicksilver", "62\r", {kHonest}, nullptr, [](CharacterRecord& r) { r.gold = 5000; r.quicksilver = 2; },
       "Quicksilver is 2500 gold piece per +1.", "How many do you want (4 max)?"},
      {"a blessing", "7y", {kHonest}, [](CharacterRecord& r) { r.gold = 20000; },
       [](CharacterRecord& r) { r.gold = 7500; r.blessed = true; r.lives = -1; },
       "A blessing requires a 12500 gold piece donation.", "Still want one?"},
      {"a blessing declined", "7n", {}, [](CharacterRecord& r) { r.gold = 20000; }, [](CharacterRecord&) {},
       "A blessing requires a 12500 gold piece donation.", "Still want one?"},
      {"a blessing with lives 3", "7Y", {kHonest}, [](CharacterRecord& r) { r.gold = 12500; r.lives = 3; },
       [](CharacterRecord& r) { r.gold = 0; r.blessed = true; r.lives = 2; },
       "A blessing requires a 12500 gold piece donation.", "Still want one?"},
      {"gems, never stolen", "83\r", {}, nullptr, [](CharacterRecord& r) { r.gold = 8500; r.gems = 3; },
       "A gem costs 500 gp.", "How many do you want to buy (20 max)?"},
      {"no gems for no answer", "8\r", {}, nullptr, [](CharacterRecord&) {},
       "A gem costs 500 gp.", "How many do you want to buy (20 max)?"},
      {"no mana for 0", "10\r", {}, nullptr, [](CharacterRecord&) {},
       "Mana is one per 1 gold piece.", "How much do you want (5300 max)?"},
      {"no shields for no answer", "2\r", {}, nullptr, [](CharacterRecord&) {},
       "Shields are 5 per +1.", "How many do you want (2000 max)?"},
  };
  for (const Case& c : cases) {
    Post p;
    if (c.prepare) c.prepare(p.r);
    CharacterRecord want = p.r;
    c.expect(want);
    std::vector<Draw> draws = c.draws;
    draws.insert(draws.end(), {kStay, kStay});
    p.visit(draws, std::string(c.keys) + "L");
    EXPECT_EQ(differences(p.r, want), "") << c.what;
    auto screen = p.after("[]=>", 2);
    EXPECT_EQ(screen->row(15), "[]=>") << c.what;
    // The offer and the question as they stood when answered.
    auto asked = p.h.local_screen_after(c.question);
    ASSERT_NE(asked, nullptr) << c.what;
    EXPECT_EQ(asked->row(15), c.offer) << c.what;
    EXPECT_EQ(asked->row(16), c.question) << c.what;
    EXPECT_TRUE(p.h.game.play.record_changed) << c.what;
  }
}

// Mana, charms and quicksilver stop at what the character can hold: asking
// for more, or for a negative amount, buys the most.
TEST(TradingPost, AskingForMoreThanTheMostBuysTheMost) {
  struct Case {
    const char* what;
    const char* keys;
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
  } cases[] = {
      {"mana above the cap", "199999\r", nullptr, [](CharacterRecord& r) { r.mana = 5300; r.gold = 4700; }},
      {"mana, a negative amount", "1-1\r", nullptr, [](CharacterRecord& r) { r.mana = 5300; r.gold = 4700; }},
      {"mana by the gold", "1999999\r", [](CharacterRecord& r) { r.gold = 70; },
       [](CharacterRecord& r) { r.mana = 70; r.gold = 0; }},
      {"mana at the cap buys none", "15\r", [](CharacterRecord& r) { r.mana = 5300; }, [](CharacterRecord&) {}},
      {"charms up to level + 10", "57\r", [](CharacterRecord& r) { r.charms = 29; },
       [](CharacterRecord& r) { r.charms = 30; r.gold = 9000; }},
      {"quicksilver up to 99", "65\r", [](CharacterRecord& r) { r.quicksilver = 98; },
       [](CharacterRecord& r) { r.quicksilver = 99; r.gold = 7500; }},
      {"quicksilver, a number too large to hold", "61e300\r", [](CharacterRecord& r) { r.quicksilver = 97; },
       [](CharacterRecord& r) { r.quicksilver = 99; r.gold = 5000; }},
  };
  for (const Case& c : cases) {
    Post p;
    if (c.prepare) c.prepare(p.r);
    CharacterRecord want = p.r;
    c.expect(want);
    p.visit({kHonest, kStay, kStay}, std::string(c.keys) + "L");
    EXPECT_EQ(differences(p.r, want), "") << c.what;
    EXPECT_EQ(p.h.local_screen_after(kWarning), nullptr) << c.what;
  }
}

// Whatever the gold cannot pay for, and whatever the character does not
// have to sell, is a cheat: the first in a visit earns a warning and changes
// nothing.
TEST(TradingPost, ImpossiblePurchasesAreCheats) {
  struct Case {
    const char* what;
    const char* keys;  // before the More key and the "L"
    void (*prepare)(CharacterRecord&);
  } cases[] = {
      {"more shields than the gold pays for", "22001\r", nullptr},
      {"shields whose price wraps 32 bits", "2858993460\r", [](CharacterRecord& r) { r.gold = 4; }},
      {"a negative number of shields", "2-858993459\r", nullptr},
      {"books beyond every number", "31e99\r", nullptr},
      {"enchantments, a negative number", "4-1\r", nullptr},
      {"gems without gold", "81\r", [](CharacterRecord& r) { r.gold = 0; }},
      {"a blessing beyond the gold", "7Y", nullptr},
      {"selling more gems than held", "s5\r", [](CharacterRecord& r) { r.gems = 4; }},
      {"selling a negative number of gems", "S-1\r", [](CharacterRecord& r) { r.gems = 4; }},
  };
  for (const Case& c : cases) {
    Post p;
    if (c.prepare) c.prepare(p.r);
    CharacterRecord before = p.r;
    p.visit({kStay, kStay}, std::string(c.keys) + " L");
    EXPECT_EQ(differences(p.r, before), "") << c.what;
    auto warned = p.h.local_screen_after(kWarning);
    ASSERT_NE(warned, nullptr) << c.what;
    EXPECT_EQ(warned->row(16), kWarning) << c.what;
  }
}

TEST(TradingPost, TheSecondCheatMakesTheMerchantMad) {
  struct Case {
    std::vector<Draw> draws;  // r1, r2 and the two throws
    const char* row17;
    std::int32_t x, y;
  } cases[] = {
      {{within(100, 0, 49), is(3, 2), is(500, 0), is(500, 499)}, "a 70 level magic user, and you made him mad!",
       400 - 750, -400 + 747},
      {{within(100, 50, 99), is(3, 0), is(500, 250), is(500, 251)}, "a 30 level magic user, and you made her mad!",
       400, -400 + 3},
  };
  for (const Case& c : cases) {
    Post p;
    p.r.x = 400;  // three kinds of goods
    p.r.y = -400;
    p.r.sin = 0.5f;
    CharacterRecord want = p.r;
    want.x = c.x;
    want.y = c.y;
    want.energy = 60;
    want.sin = 1.5f;
    p.visit(c.draws, "22001\r 22001\r ");
    EXPECT_EQ(differences(p.r, want), "") << c.row17;
    auto mad = p.after("mad!");
    EXPECT_EQ(mad->row(16), "You had your chance.  This merchant happens to be") << mad->dump();
    EXPECT_EQ(mad->row(17), c.row17) << mad->dump();
    Cell word = mad->cell(17, static_cast<int>(std::string(c.row17).size()) - 4);
    EXPECT_TRUE(word.blink);
    EXPECT_EQ(word.fg, 1);  // red
    EXPECT_EQ(p.h.local_screen()->row(0), "") << "the visit ends on a clear screen";
  }
}

TEST(TradingPost, AMadMerchantLeavesNoMoreEnergyThanTheCharacterHad) {
  Post p;
  p.r.x = 100;  // two kinds of goods: at most 40 energy
  p.r.y = 100;
  p.r.max_energy = 30;
  p.r.energy = 30;
  p.visit({within(100, 0, 99), within(2, 0, 1), within(500, 0, 499), within(500, 0, 499)}, "22001\r 22001\r ");
  EXPECT_EQ(p.r.energy, 30);
}

TEST(TradingPost, TheWarningLastsOnlyForOneVisit) {
  Post p;
  p.visit({kStay, kStay}, "22001\r L");
  p.visit({kStay, kStay}, "22001\r L");
  EXPECT_NE(p.h.local_screen_after(kWarning, 2), nullptr);
  EXPECT_EQ(p.h.local_screen_after("mad!"), nullptr);
  EXPECT_EQ(p.r.gold, 10000u);
}

// 2 % of paid purchases are stolen: the gold is kept, nothing is delivered
// and the character is pulled a tenth of the way toward the origin. Never in
// wizard mode, and never for gems.
TEST(TradingPost, TheMerchantSometimesStealsTheMoney) {
  struct Case {
    const char* what;
    const char* keys;
    bool wizard;
    std::vector<Draw> draws;
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
  } cases[] = {
      {"mana stolen", "1100\r ", false, {kThief}, nullptr,
       [](CharacterRecord& r) { r.gold = 9900; r.x = 4410; r.y = -4410; }},
      {"a blessing stolen", "7Y ", false, {kThief}, [](CharacterRecord& r) { r.gold = 20000; },
       [](CharacterRecord& r) { r.gold = 7500; r.x = 4410; r.y = -4410; }},
      {"never in wizard mode", "1100\rL", true, {kThief, kStay, kStay}, nullptr,
       [](CharacterRecord& r) { r.gold = 9900; r.mana = 100; }},
      {"a position that does not divide by ten", "210\r ", false, {kThief},
       [](CharacterRecord& r) { r.x = -4909; r.y = 4909; },
       [](CharacterRecord& r) { r.gold = 9950; r.x = -4909 + 490; r.y = 4909 - 490; }},
  };
  for (const Case& c : cases) {
    Post p;
    p.h.game.call.wizard_mode = c.wizard;
    if (c.prepare) c.prepare(p.r);
    CharacterRecord want = p.r;
    c.expect(want);
    p.visit(c.draws, c.keys);
    EXPECT_EQ(differences(p.r, want), "") << c.what;
    auto stolen = p.h.local_screen_after("The merchant stole your money!");
    EXPECT_EQ(stolen != nullptr, !c.wizard) << c.what;
    if (stolen) {
      EXPECT_EQ(stolen->row(17), "The merchant stole your money!") << c.what;
    }
  }
}

// Reading more books than the level allows (d × q > level ÷ 10, in real
// division) blows the mind; a single book never does, nor any in wizard mode.
TEST(TradingPost, TooManyBooksBlowTheMind) {
  struct Case {
    const char* what;
    std::uint16_t level;
    bool wizard;
    const char* keys;
    std::vector<Draw> draws;  // theft, d, and the brains per book when read
    std::uint32_t brains;
  } cases[] = {
      {"five books at level 20, d = 0.41", 20, false, "35\r ", {kHonest, is(100, 41)}, 20},
      {"five books at level 20, d = 0.40", 20, false, "35\r", {kHonest, is(100, 40), is(8, 0)}, 200},
      {"level 25 allows 2.5: d = 0.45", 25, false, "35\r", {kHonest, is(100, 45), is(8, 1)}, 205},
      {"a single book", 5, false, "31\r", {kHonest, is(100, 99), is(8, 7)}, 127},
      {"wizard mode: 28 each", 20, true, "35\r", {kHonest, is(100, 99)}, 240},
  };
  for (const Case& c : cases) {
    Post p;
    p.r.level = c.level;
    p.h.game.call.wizard_mode = c.wizard;
    std::vector<Draw> draws = c.draws;
    draws.insert(draws.end(), {kStay, kStay});
    p.visit(draws, std::string(c.keys) + "L");
    EXPECT_EQ(p.r.brains, c.brains) << c.what;
    std::uint32_t paid = c.keys[1] == '5' ? 1000 : 200;
    EXPECT_EQ(p.r.gold, 10000 - paid) << c.what;
    auto blown = p.h.local_screen_after("You blew your mind!!");
    EXPECT_EQ(blown != nullptr, c.brains == 20) << c.what;
    if (blown) {
      EXPECT_EQ(blown->row(17), " You blew your mind!!") << blown->dump();
    }
  }
}

TEST(TradingPost, SellingGems) {
  struct Case {
    const char* what;
    const char* keys;
    std::uint32_t gems_before, gold_before, gems_after, gold_after;
  } cases[] = {
      {"four of ten", "S4\r", 10, 100, 6, 2100},
      {"all of them", "S10\r", 10, 0, 0, 5000},
      {"none", "S0\r", 10, 100, 10, 100},
      {"no answer", "S\r", 10, 100, 10, 100},
      {"a full purse stays full", "S1\r", 10, kU32Max - 100, 9, kU32Max},
  };
  for (const Case& c : cases) {
    Post p;
    p.r.gems = c.gems_before;
    p.r.gold = c.gold_before;
    p.visit({kStay, kStay}, std::string(c.keys) + "L");
    EXPECT_EQ(p.r.gems, c.gems_after) << c.what;
    EXPECT_EQ(p.r.gold, c.gold_after) << c.what;
    auto asked = p.after(" max)? ");
    EXPECT_EQ(asked->row(15), "A gem is worth 500 gold pieces.") << c.what;
    EXPECT_EQ(asked->row(16), "How many do you want to sell (" + std::to_string(c.gems_before) + " max)?") << c.what;
  }
}

TEST(TradingPost, ItemsBeyondThePostsGoodsAreNotForSale) {
  Post p;
  p.r.x = 400;  // three kinds of goods
  p.r.y = 400;
  p.visit({kStay, kStay}, "4 p8 p L");
  EXPECT_EQ(p.after("item 4.")->row(15), "Sorry, this merchant doesn't have item 4.");
  EXPECT_EQ(p.after("item 8.")->row(15), "Sorry, this merchant doesn't have item 8.");
  EXPECT_EQ(p.after("What would you like to buy? ", 2)->row(15), "What would you like to buy?");
  EXPECT_EQ(p.r.gold, 10000u);
}

// A gem value of 0 or less prices nothing: blessings and gems are off the
// menu, gems are not bought, and the error log says why, once per call.
TEST(TradingPost, AGemValueThatIsNoPriceTakesGemsOffSale) {
  for (std::int32_t value : {0, -500}) {
    Post p;
    p.h.game.call.config.gem_value = value;
    p.r.gems = 5;
    p.visit({kStay, kStay}, "7 8 S L");
    p.visit({kStay, kStay}, "L");
    auto menu = p.after("[]=>");
    EXPECT_EQ(menu->row(11).substr(0, 2), "6 ") << value;
    EXPECT_EQ(menu->row(12), "") << value;
    EXPECT_EQ(p.after("item 7.")->row(15), "Sorry, this merchant doesn't have item 7.") << value;
    EXPECT_EQ(p.after("item 8.")->row(15), "Sorry, this merchant doesn't have item 8.") << value;
    EXPECT_EQ(p.after("buy gems.")->row(15), "Sorry, this merchant doesn't buy gems.") << value;
    EXPECT_EQ(p.r.gems, 5u);
    EXPECT_EQ(p.r.gold, 10000u);
    std::string log = p.h.error_log();
    std::string entry = "gem_value " + std::to_string(value) + " in TAVRECFG";
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find(entry, log.find(entry) + 1), std::string::npos) << "logged twice: " << log;
  }
}

TEST(TradingPost, LeavingStepsAsideAndAsksForARedraw) {
  Post p;
  p.h.game.screen.redraw_panel = false;
  p.visit({is(50, 0), is(50, 49)}, "L");
  EXPECT_EQ(p.r.x, 4900 + 25);
  EXPECT_EQ(p.r.y, -4900 - 24);
  EXPECT_TRUE(p.h.game.screen.redraw_panel);
  EXPECT_TRUE(p.h.game.screen.redraw_menu);
  EXPECT_TRUE(p.h.game.play.record_changed);
  EXPECT_EQ(p.h.local_screen()->row(0), "");
}

// A visit as the caller sees it: the post's screen, then 100 mana bought and
// the values that changed drawn again.
TEST(TradingPost, AVisitAsTheCallerSeesIt) {
  Post p;
  p.r.gems = 7;
  p.r.charms = 3;
  p.r.shield = 12;
  p.r.sword = 40;
  p.r.quicksilver = 5;
  p.r.mana = 250;
  p.visit({kHonest, kStay, kStay}, "1100\rL");
  auto first = p.after("[]=>");
  const char* rows[] = {
      "You are at a trading post.  All purchases must be made with gold.",
      "Gold:       10000  Gems:          7  Level:           20  Charms:       3",
      "Shield:        12  Sword:        40  Quicksilver:      5  Blessed: False",
      "Brains:       100  Mana:        250",
      "",
      "Leave   Sell Gems",
      "1 Mana                          :        1",
      "2 Energy Shields                :        5",
      "3 Books                         :      200",
      "4 Weapon Enchantments           :      500",
      "5 Charms                        :     1000",
      "6 Quicksilver                   :     2500",
      "7 Blessings                     :    12500",
      "8 Gems                          :      500",
      "",
      "[]=>",
  };
  for (int row = 0; row < 16; ++row) EXPECT_EQ(first->row(row), rows[row]) << "row " << row << "\n" << first->dump();
  // Colours: the menu's keys bright yellow, the goods blue, labels cyan, values bright white.
  EXPECT_EQ(first->cell(5, 0).fg, 3);
  EXPECT_TRUE(first->cell(5, 0).bold);
  EXPECT_EQ(first->cell(5, 1).fg, 7);
  EXPECT_EQ(first->cell(6, 2).fg, 4);
  EXPECT_EQ(first->cell(1, 0).fg, 6);
  EXPECT_EQ(first->cell(1, 16).fg, 7);
  EXPECT_TRUE(first->cell(1, 16).bold);
  EXPECT_EQ(first->cell(0, 0).fg, 2);

  auto asked = p.after(" max)? ");
  EXPECT_EQ(asked->row(15), "Mana is one per 1 gold piece.");
  EXPECT_EQ(asked->row(16), "How much do you want (5050 max)?");
  EXPECT_EQ(asked->cell(15, 0).fg, 4);
  EXPECT_EQ(asked->cell(16, 0).bg, 2);

  auto bought = p.after("[]=>", 2);
  EXPECT_EQ(bought->row(1), "Gold:        9900  Gems:          7  Level:           20  Charms:       3");
  EXPECT_EQ(bought->row(3), "Brains:       100  Mana:        350");
  EXPECT_EQ(bought->row(16), "");
  // Only the values that changed were sent again.
  std::string out = p.h.term.local_out;
  std::string later = out.substr(out.find(" max)? "));
  EXPECT_NE(later.find("     9900"), std::string::npos);
  EXPECT_EQ(later.find("False"), std::string::npos);
  EXPECT_EQ(later.find("       40"), std::string::npos);
}

}  // namespace
}  // namespace tav::test

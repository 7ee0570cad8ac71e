// The royal and Valar powers as a caller uses them: the two menus, the
// actions, the target question and what is written into the target's record.
#include "powers/powers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "powers_fixture.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// A WALKER of the given type, in play, with 500 gold by default. This is the caller the powers act
// for.
CharacterRecord of_type(int type, std::uint32_t gold = 500) {
  CharacterRecord c = make_character("WALKER", 30, type);
  c.gold = gold;
  c.status = kStatusInGame;
  return c;
}

// OTHER at (70, 80) in slot 1, with an optional code already waiting in tampered. Tests compare
// the file's slot 1 with a fresh target() to prove nothing was written.
CharacterRecord target(std::int16_t pending = 0) {
  CharacterRecord t = make_character("OTHER", 5, 3);
  t.x = 70;
  t.y = 80;
  t.tampered = pending;
  return t;
}

// A king on his throne (the Lord's Chamber), or another caller, with OTHER
// on file in slot 1.
struct Powers : Scene {
  // Only a crowned type counts as standing at the origin, so a king's D menu is reached as if he
  // were on his throne.
  explicit Powers(CharacterRecord me, CharacterRecord other = target()) : Scene(me, {other}) {
    g.play.at_origin = is_crowned_type(me.type);
  }
  // Presses the key with the rest of the caller's answers typed as asked.
  Powers& press(char key, std::string_view answers) {
    // The answers are queued before use_powers runs, so each prompt reads them in order.
    h.term.keys(answers);
    use_powers(g, me(), key);
    return *this;
  }
  std::string row(int r) const { return screen()->row(r); }
};

TEST(Menus, EachRankSeesItsOwnAndAKeyWithoutTheRankDoesNothing) {
  struct Case {
    const char* what;
    CharacterRecord me;
    bool wizard, palantir;
    char key;
    const char* menu;  // row 6; empty: nothing happens
  } cases[] = {
      {"a king on the throne", of_type(14), false, false, 'D', "Transport  Curse  Energy Void  Bestow  IRS"},
      {"a king's I", of_type(14), false, false, 'I', ""},
      {"an adventurer's D", of_type(4), false, false, 'D', ""},
      {"the Council", of_type(22), false, false, 'I', "Heal"},
      {"the Council with a palantir", of_type(22), false, true, 'I', "Heal  Seek Grail"},
      {"an Ex-Valar", of_type(90), false, false, 'I', "Heal"},
      {"the Valar with a palantir", of_type(99), false, true, 'I', "Heal  Throw Monster  Relocate  Bless"},
      {"the Valar's D", of_type(99), false, false, 'D', ""},
      {"the wizard's I", of_type(2), true, false, 'I',
       "Heal  Seek Grail  Throw Monster  Relocate  Bless  Vaporize"},
      {"the wizard's D", of_type(22), true, false, 'D', "Transport  Curse  Energy Void  Bestow  IRS"},
  };
  for (Case& c : cases) {
    c.me.palantir = c.palantir;
    Powers p(c.me);
    p.g.call.wizard_mode = c.wizard;
    p.g.screen.redraw_menu = false;
    // The answer "x" chooses no action, so the only changes left are the menu shown and the redraw
    // flag.
    p.press(c.key, "x");
    EXPECT_EQ(p.row(6), c.menu) << c.what;
    // redraw_menu is set exactly when a menu was shown. The target on file must be untouched in
    // every case.
    EXPECT_EQ(p.g.screen.redraw_menu, *c.menu != '\0') << c.what;
    EXPECT_EQ(p.on_file(1), target()) << c.what;
  }
}

TEST(Sending, TheKingsDecreesAndTheInterventionsWriteTheirEffect) {
  struct Case {
    const char* what;
    int type;
    bool wizard;
    char menu;
    std::string keys;
    std::int16_t code;
    double first, second;
  } cases[] = {
      {"transport", 14, false, 'D', "tother\r", kEffectTransport, 0, 0},
      {"curse", 14, false, 'D', "cother\r", kEffectCurse, 0, 0},
      {"heal", 22, false, 'I', "hother\r", kEffectHealing, 0, 0},
      {"bless", 99, false, 'I', "bother\r", kEffectBlessing, 0, 0},
      {"throw 150", 99, false, 'I', "t150\rother\r", kEffectMonster, 99, 0},
      {"throw -3", 99, false, 'I', "t-3\rother\r", kEffectMonster, 0, 0},
      {"vaporize", 2, true, 'I', "vother\r", kEffectVaporize, 0, 0},
  };
  for (const Case& c : cases) {
    Powers p(of_type(c.type));
    p.g.call.wizard_mode = c.wizard;
    p.press(c.menu, c.keys);
    CharacterRecord sent = target();
    sent.tampered = c.code;
    sent.scratch1 = c.first;
    sent.scratch2 = c.second;
    EXPECT_EQ(p.on_file(1), sent) << c.what;
    EXPECT_EQ(p.row(5), "It is done.") << c.what;
    EXPECT_EQ(p.me().gold, 500u) << c.what;
  }
}

TEST(Sending, TheCouncilCannotUseTheValarsPowers) {
  for (std::string keys : {"t150\rother\r", "r1\r2\ryother\r", "bother\r", "vother\r"}) {
    Powers p(of_type(22));
    p.press('I', keys);
    EXPECT_EQ(p.on_file(1), target()) << keys;
  }
}

// Only a bestowal that reaches OTHER's record takes gold: all 500 here. Every refusal, including a
// negative amount, a pending effect or an empty name, leaves the 500 and the target's tampered as
// they were.
TEST(Bestow, TheKingPaysOnlyForAGiftThatWasSent) {
  struct Case {
    const char* what;
    std::string keys;
    CharacterRecord other;
    const char* told;
    std::uint32_t gold;
    std::int16_t pending;
  } cases[] = {
      {"his whole gold", "b500\rother\r", target(), "It is done.", 0, kEffectBestowal},
      {"more than he has", "b501\r", target(), "You don't have that much gold!", 500, 0},
      {"a negative amount", "b-1\r", target(), "You don't have that much gold!", 500, 0},
      {"to himself", "b100\rwalker\r", target(), "You may not do it to yourself!", 500, 0},
      {"to nobody", "b100\rnobody\r", target(), "There is no one by that name.", 500, 0},
      {"to somebody with something pending", "b100\rother\r", target(kEffectCurse),
       "That person has something pending already.", 500, kEffectCurse},
      {"nobody named", "b100\r\r", target(), "", 500, 0},
  };
  for (const Case& c : cases) {
    Powers p(of_type(14), c.other);
    p.press('D', c.keys);
    EXPECT_EQ(p.row(5), c.told) << c.what;
    EXPECT_EQ(p.me().gold, c.gold) << c.what;
    EXPECT_EQ(p.on_file(1).tampered, c.pending) << c.what;
    // Only the sent gift has an amount to check: scratch1 holds the 500 bestowed.
    if (c.pending == kEffectBestowal) {
      EXPECT_EQ(p.on_file(1).scratch1, 500) << c.what;
    }
  }
}

// The name on file is "Walker", but "walker" is still refused. The refusal goes by the caller's
// slot, and slot 0 gets no effect.
TEST(Sending, ACallerIsRefusedHimselfByHisSlotWhateverTheSpelling) {
  CharacterRecord me = of_type(22);
  me.name = "Walker";
  Powers p(me);
  p.press('I', "hwalker\r");
  EXPECT_EQ(p.row(5), "You may not do it to yourself!");
  EXPECT_EQ(p.on_file(0).tampered, 0);
}

// Answering "list" prints every character and then asks for the name again, so the following
// "other" still heals the target.
TEST(Sending, ListShowsEveryCharacterAndAsksAgain) {
  Powers p(of_type(22));
  p.press('I', "hlist\rother\r");
  auto listed = p.h.local_screen_after("Type:");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->row(8), "Current characters on file are:");
  EXPECT_EQ(listed->row(9).substr(0, 6), "WALKER");
  EXPECT_EQ(p.on_file(1).tampered, kEffectHealing);
}

// In both cases the relocation is written as an effect with its coordinates in scratch1 and
// scratch2. The record's x and y change at once only when OTHER is not in play. The trailing y
// confirms the question.
TEST(Relocate, MovesAnAbsentCharacterAtOnceAndOneInTheGameOnlyByItsEffect) {
  for (bool plays : {false, true}) {
    Powers p(of_type(99));
    if (plays) p.h.others_play({1});
    p.press('I', "r500\r-600\ryother\r");
    CharacterRecord sent = target();
    sent.tampered = kEffectRelocation;
    sent.scratch1 = 500;
    sent.scratch2 = -600;
    if (!plays) {
      sent.x = 500;
      sent.y = -600;
    }
    EXPECT_EQ(p.on_file(1), sent) << (plays ? "in the game" : "away");
  }
  // Answering q at the confirmation sends nothing, even with both coordinates already given.
  Powers quit(of_type(99));
  quit.press('I', "r500\r-600\rq");
  EXPECT_EQ(quit.on_file(1), target()) << "quitting the question sends nothing";
}

// With the Grail in slot 0 and slots 1 to 20 all voids, slot 7 is the only free one. The decree
// fills it with the coordinates typed.
TEST(EnergyVoid, ADecreeFillsTheFirstFreeSlotUpToTheLimit) {
  Powers p(of_type(14));
  std::vector<VoidRecord> voids(21, VoidRecord{1, 5, 5});
  voids[0] = kFarGrail;
  voids[7].active = 0;
  p.put_voids(voids);
  p.press('D', "e-40\r41\ry");
  EXPECT_EQ(p.row(5), "It is done.");
  voids[7] = {1, -40, 41};
  EXPECT_EQ(p.voids(), voids);

  // With all 20 void slots active, the limit message comes before any coordinate prompt, and the
  // file is left unchanged.
  Powers full(of_type(14));
  full.put_voids(voids);
  full.press('D', "e");
  EXPECT_EQ(full.row(4), "Sorry, void creation limit reached.");
  EXPECT_EQ(full.h.term.local_out.find("Enter the coordinates of void"), std::string::npos) << "never asked";
  EXPECT_EQ(full.voids(), voids);
}

// In every case, whether the pool held gold, was empty or was missing, it ends as four zero bytes.
// A missing or empty pool counts as 0. The last case shows that the purse stops at the uint32 top.
TEST(Pool, TheKingCollectsAllOfItAndIsCreditedUpToTheTop) {
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    std::uint32_t gold_before, gold_after;
    const char* told;
  } cases[] = {
      {"a pool of 1234", true, std::string("\xD2\x04\x00\x00", 4), 500, 1734, "You have collected 1234 in gold."},
      {"a missing pool", false, "", 500, 500, "You have collected 0 in gold."},
      {"an empty pool", true, "", 500, 500, "You have collected 0 in gold."},
      {"more than a purse holds", true, std::string("\xD2\x04\x00\x00", 4),
       std::numeric_limits<std::uint32_t>::max() - 10, std::numeric_limits<std::uint32_t>::max(),
       "You have collected 1234 in gold."},
  };
  for (const Case& c : cases) {
    Powers p(of_type(14, c.gold_before));
    fs::remove(p.h.data("GOLD"));
    if (c.exists) write_bytes(p.h.data("GOLD"), c.bytes);
    p.press('D', "i");
    EXPECT_EQ(p.row(4), c.told) << c.what;
    EXPECT_EQ(p.me().gold, c.gold_after) << c.what;
    EXPECT_EQ(read_bytes(p.h.data("GOLD")), std::string(4, '\0')) << c.what;
  }
}

// The estimate is d - d/10 + (draw % d)/5. For d = 1000 that is 900 + (0..999)/5, so 900 to 1099.
// When d is 0 no modulo is taken. A thousand mana is charged where there is enough, as 1500
// becoming 500 shows. The wizard is charged nothing from 0, and the Valar still gets the answer by
// pressing s.
TEST(SeekGrail, ThePalantirsEstimateForAThousandMana) {
  struct Case {
    const char* what;
    int type;
    bool palantir, wizard;
    std::uint32_t mana;
    std::int32_t x;  // the Grail lies at (0, 0)
    std::uint32_t mana_after;
  } cases[] = {
      {"a thousand away", 22, true, false, 1500, 1000, 500},
      {"the Valar, whose menu does not show it", 99, true, false, 1000, 1000, 0},
      {"the wizard, without palantir or mana", 2, false, true, 0, 1000, 0},
      {"on the Grail", 22, true, false, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    CharacterRecord me = of_type(c.type);
    me.palantir = c.palantir;
    me.mana = c.mana;
    me.x = c.x;
    Powers p(me);
    p.g.call.wizard_mode = c.wizard;
    p.put_voids({{1, 0, 0}});
    Rng next = p.rng_now();
    const int d = c.x;
    const int estimate = d - d / 10 + (d > 0 ? next.draw() % d : 0) / 5;
    p.press('I', "s");
    EXPECT_EQ(p.row(4), "The palantir says the Grail is about " + std::to_string(estimate) + " away.") << c.what;
    EXPECT_EQ(p.me().mana, c.mana_after) << c.what;
    if (d == 1000) {
      EXPECT_TRUE(estimate >= 900 && estimate <= 1099) << estimate;
    }
  }
}

// Without a palantir, or with 999 mana, the search is refused and no mana is taken.
TEST(SeekGrail, NeedsAPalantirAndEnoughMana) {
  CharacterRecord without = of_type(22);
  without.mana = 5000;
  Powers p(without);
  p.press('I', "s");
  EXPECT_EQ(p.row(4), "You need a palantir to seek the Grail.");
  EXPECT_EQ(p.me().mana, 5000u);

  CharacterRecord poor = of_type(22);
  poor.palantir = true;
  poor.mana = 999;
  Powers q(poor);
  q.press('I', "s");
  EXPECT_EQ(q.row(4), "You do not have enough mana to search.");
  EXPECT_EQ(q.me().mana, 999u);
}

}  // namespace
}  // namespace tav::test

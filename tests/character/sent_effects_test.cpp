// Effects sent into the record of a character in play: the running copy
// takes them over at a turn start and before every save, instead of writing
// its record over them.
#include "character/sent_effects.h"

#include <gtest/gtest.h>

#include "character/character_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// The caller plays WALKER in slot 0; another copy's writes go through an
// open of the file of their own, under the record's lock.
struct InPlay {
  InPlay() {
    CharacterRecord me = make_character("WALKER", 20, 2);
    me.status = kStatusInGame;
    h.put_characters({me, make_character("OTHER", 5, 3)});
    h.open_character_file();
    g.play.character_index = 0;
    g.play.record = me;
  }
  // What another copy writes into slot 0.
  void another_copy_writes(std::int16_t code, double argument1 = 0, std::int16_t type = 0) {
    SharedFile f(h.data("CHARACS"));
    ASSERT_EQ(shared_open(f, kModeSharedWrite, true, false), 0);
    RecordFile<CharacterRecord> file(f, kCharacterCodec);
    ASSERT_EQ(file.change(0, [&](CharacterRecord& r, bool) {
      r.tampered = code;
      r.scratch1 = argument1;
      if (type != 0) r.type = type;
      return true;
    }), 0);
  }
  void save() { write_character(g, g.play.record, 0); }
  CharacterRecord on_file() const { return h.characters()[0]; }

  GameHarness h;
  Game& g = h.game;
};

TEST(SentEffects, AnEffectSentInPlayIsTakenOverByTheNextSaveAndNotTwice) {
  InPlay p;
  p.save();
  p.another_copy_writes(kEffectBestowal, 300);
  p.g.play.record.gold = 9;  // the copy's own change since
  p.save();
  EXPECT_EQ(p.g.play.record.tampered, kEffectBestowal);
  EXPECT_EQ(p.g.play.record.scratch1, 300);
  EXPECT_EQ(p.on_file().tampered, kEffectBestowal) << "it still waits on file";
  EXPECT_EQ(p.on_file().gold, 9u);

  p.g.play.record.tampered = 0;  // delivered
  p.save();
  EXPECT_EQ(p.g.play.record.tampered, 0) << "what it left there itself is not taken again";
  EXPECT_EQ(p.on_file().tampered, 0);
}

TEST(SentEffects, TheTurnStartTakesOverWhatWasSentSinceTheLastSave) {
  InPlay p;
  p.save();
  p.another_copy_writes(kEffectCurse);
  receive_sent_effects(p.g, p.g.play.record);
  EXPECT_EQ(p.g.play.record.tampered, kEffectCurse);
  p.g.play.record.tampered = 0;  // delivered
  receive_sent_effects(p.g, p.g.play.record);
  EXPECT_EQ(p.g.play.record.tampered, 0);
  p.save();
  EXPECT_EQ(p.on_file().tampered, 0);
}

TEST(SentEffects, ABumpedValarTakesOverTheNewTypeSoTheValarIsNeverWrittenBack) {
  InPlay p;
  p.g.play.record.type = kValarType;
  p.save();
  p.another_copy_writes(kEffectBumped, 0, 23);
  p.g.play.record.mana = 5;
  p.save();
  EXPECT_EQ(p.on_file().type, 23);
  EXPECT_EQ(p.on_file().tampered, kEffectBumped);
  EXPECT_EQ(p.g.play.record.type, 23);
  EXPECT_EQ(p.g.play.record.tampered, kEffectBumped);
}

TEST(SentEffects, AnEffectArrivingDuringAFightWaitsForTheNextTurnStart) {
  InPlay p;
  p.save();
  p.another_copy_writes(kEffectHealing);
  // The fight writes its turn count into the record's fields.
  p.g.play.record.battle_state = 1;
  p.g.play.record.tampered = 1;
  p.save();
  EXPECT_EQ(p.on_file().tampered, 1) << "the fight's count";
  EXPECT_EQ(p.g.play.record.tampered, 1);
  ASSERT_EQ(p.g.play.held_effects.size(), 1u);
  p.g.play.record.tampered = 2;
  p.save();
  EXPECT_EQ(p.g.play.held_effects.size(), 1u) << "taken once";

  // Parting: the fields are free again.
  p.g.play.record.battle_state = 0;
  p.g.play.record.tampered = 0;
  receive_sent_effects(p.g, p.g.play.record);
  EXPECT_EQ(p.g.play.record.tampered, kEffectHealing);
  EXPECT_TRUE(p.g.play.held_effects.empty());
}

// The winner of a fight between players writes the loser's record with the
// fight's fields (turn 3, 243 blows, the fight's tag) and the slain state:
// the loser's turn start must not take turn 3 for a king's transport.
TEST(SentEffects, AFightsFieldsWrittenByTheOpponentAreNoEffect) {
  InPlay p;
  p.save();
  SharedFile f(p.h.data("CHARACS"));
  ASSERT_EQ(shared_open(f, kModeSharedWrite, true, false), 0);
  ASSERT_EQ(RecordFile<CharacterRecord>(f, kCharacterCodec).change(0, [&](CharacterRecord& r, bool) {
    r.battle_state = 7;  // slain
    r.tampered = kEffectTransport;
    r.scratch1 = 243;
    r.scratch2 = 6010;
    return true;
  }), 0);
  receive_sent_effects(p.g, p.g.play.record);
  EXPECT_EQ(p.g.play.record.tampered, 0);
  p.save();
  EXPECT_EQ(p.g.play.record.tampered, 0);
  EXPECT_TRUE(p.g.play.held_effects.empty());
}

TEST(SentEffects, NothingButASendersCodeIsTakenOver) {
  for (std::int16_t code : {std::int16_t{0}, std::int16_t{1}, std::int16_t{2}, std::int16_t{12}, std::int16_t{-4}}) {
    InPlay p;
    p.g.play.record.tampered = kEffectTransport;
    p.save();
    p.another_copy_writes(code);
    p.save();
    EXPECT_EQ(p.g.play.record.tampered, kEffectTransport) << code;
    EXPECT_EQ(p.on_file().tampered, kEffectTransport) << code;
  }
}

TEST(SentEffects, AFreedSlotIsWrittenAsItIs) {
  InPlay p;
  p.save();
  p.another_copy_writes(kEffectCurse);
  CharacterRecord freed = p.g.play.record;
  freed.name = "<null>";
  p.g.play.record = freed;
  p.save();
  EXPECT_EQ(p.on_file().tampered, 0);
  EXPECT_EQ(p.on_file().name, "<null>");
}

}  // namespace
}  // namespace tav::test

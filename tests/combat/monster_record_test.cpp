/*
 * Checks the monster record codec against a byte image built field by field. Decoding must give
 * every numeric field and a name with its trailing blanks dropped. Encoding must write the name
 * back with zeros and leave every other byte as it was. A name that fills its whole width is cut
 * to 19 characters and a NUL. Seeded random records then must come through a round trip unchanged.
 */
#include "combat/monster_record.h"

#include <gtest/gtest.h>

#include "door/rng.h"
#include "record_bytes.h"

namespace tav {
namespace {

using test::Bytes;
using test::join;
using test::text_field;

// The name field is 20 bytes wide; record_bytes pads this image out to MonsterRecord::kSize.
const Bytes kSerpent = join({
    text_field("Mere Serpent   ", 20),                        // name, padded with blanks
    {0x00, 0x00, 0x48, 0x41},                                 // strength = 12.5
    {0xFA, 0x00, 0x00, 0x00},                                 // brains = 250
    {0x00, 0x00, 0xF6, 0x41},                                 // quickness = 30.75
    {0x4B, 0x00, 0x00, 0x00},                                 // hits = 75
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x93, 0x40},         // experience = 1234.5
    {0x09, 0x00},                                             // treasure_type = 9
    {0x18, 0x00},                                             // special_type = 24 (regenerates)
    {0x0F, 0x00},                                             // flock_percent = 15
});

TEST(MonsterRecordCodec, DecodesEveryFieldAndDropsTrailingBlanks) {
  auto bytes = test::record_bytes<MonsterRecord::kSize>(kSerpent);
  MonsterRecord m = decode_monster(bytes);
  EXPECT_EQ(m.name, "Mere Serpent");
  EXPECT_EQ(m.strength, 12.5f);
  EXPECT_EQ(m.brains, 250);
  EXPECT_EQ(m.quickness, 30.75f);
  EXPECT_EQ(m.hits, 75);
  EXPECT_EQ(m.experience, 1234.5);
  EXPECT_EQ(m.treasure_type, 9);
  EXPECT_EQ(m.special_type, 24);
  EXPECT_EQ(m.flock_percent, 15);

  // Written back without its blanks; every other byte is as it was.
  Bytes expected = kSerpent;
  // Bytes 12 to 14 are the three blanks after the 12-character name; the encoder writes zeros
  // there.
  for (int i = 12; i < 15; ++i) expected[i] = 0;
  EXPECT_EQ(encode_monster(m), test::record_bytes<MonsterRecord::kSize>(expected));
}

TEST(MonsterRecordCodec, NameWithoutItsNulStopsAtItsWidth) {
  Bytes b = kSerpent;
  // All 20 name bytes are filled, so no NUL ends the name and decoding stops at the field's width.
  for (int i = 0; i < 20; ++i) b[i] = 'Q';
  MonsterRecord m = decode_monster(test::record_bytes<MonsterRecord::kSize>(b));
  EXPECT_EQ(m.name, std::string(20, 'Q'));
  EXPECT_EQ(m.strength, 12.5f);
  // Written back it keeps 19 characters and its NUL.
  auto out = encode_monster(m);
  EXPECT_EQ(out[18], 'Q');
  EXPECT_EQ(out[19], 0);

  // A blank at the cut is dropped as a reading drops it: what is written
  // reads back as written.
  for (int i = 0; i < 20; ++i) b[i] = i == 18 ? ' ' : 'Q';
  const auto written = encode_monster(decode_monster(test::record_bytes<MonsterRecord::kSize>(b)));
  EXPECT_EQ(written[18], 0);
  EXPECT_EQ(encode_monster(decode_monster(written)), written);
}

TEST(MonsterRecordCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(31337);
  for (int round = 0; round < 50; ++round) {
    MonsterRecord m;
    // Names of 1 to 19 characters fit with their NUL, so they come back exactly.
    m.name = std::string(static_cast<std::size_t>(rng.draw_mod(19) + 1), 'a');
    for (char& ch : m.name) ch = static_cast<char>('A' + rng.draw_mod(26));
    m.strength = static_cast<float>(rng.draw()) / 16;
    m.brains = rng.draw() * 60000 - 900000000;
    m.quickness = static_cast<float>(rng.draw()) / 32;
    m.hits = rng.draw() * 65536 + rng.draw();
    m.experience = rng.draw() * 1e6 / 7;
    // Subtracting 16384 makes small draws negative, so the round trip covers negative values too.
    m.treasure_type = static_cast<std::int16_t>(rng.draw() - 16384);
    m.special_type = static_cast<std::int16_t>(rng.draw_mod(26));
    m.flock_percent = static_cast<std::int16_t>(rng.draw_mod(101));
    ASSERT_EQ(decode_monster(encode_monster(m)), m) << "round " << round;
  }
}

}  // namespace
}  // namespace tav

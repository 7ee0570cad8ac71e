/*
 * Tests the fixed-size character record codec. decode_character turns a CharacterBytes array into
 * a CharacterRecord, encode_character turns it back, and glance_character decodes everything
 * except the password and login. A hand-built record with a value in every field checks field
 * order and width. Seeded random records check that decode undoes encode, and edited copies check
 * text without a NUL and non-zero flag bytes. name_of_type is checked over a table of type
 * numbers.
 */
#include "state/character_record.h"

#include <gtest/gtest.h>

#include "door/rng.h"
#include "record_bytes.h"

namespace tav {
namespace {

using test::Bytes;
using test::join;
using test::text_field;

// Fields lie back to back in this order with no padding: three NUL-padded text fields of 21, 9 and
// 32 bytes, then little-endian integers, floats, doubles and one-byte flags.
const Bytes kAldric = join({
    text_field("Aldric", 21),                        // name
    text_field("pw", 9),                             // password
    text_field("JOHN SMITH", 32),                    // login
    {0x83, 0xFF, 0xFF, 0xFF},                        // x = -125
    {0xE0, 0xC8, 0x10, 0x00},                        // y = 1,100,000
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x89, 0xA3, 0x40},  // experience = 2500.5
    {0x01, 0x00},                                    // level = 1
    {0x1E, 0x00},                                    // quickness = 30
    {0x2D, 0x00, 0x00, 0x00},                        // strength = 45
    {0x00, 0x00, 0x80, 0x3E},                        // sin = 0.25
    {0x50, 0xC3, 0x00, 0x00},                        // mana = 50000
    {0x00, 0x28, 0x6B, 0xEE},                        // gold = 4,000,000,000 (unsigned)
    {0xF9, 0xFF, 0xFF, 0xFF},                        // energy = -7
    {0x64, 0x00, 0x00, 0x00},                        // max_energy = 100
    {0x03, 0x00, 0x00, 0x00},                        // magic_level = 3
    {0x55, 0x00, 0x00, 0x00},                        // brains = 85
    {0x02, 0x00},                                    // crowns = 2
    {0xFB, 0xFF},                                    // ring_type = -5 (a cursed ring in use)
    {0x0F, 0x00},                                    // ring_duration = 15
    {0x01},                                          // palantir
    {0x00, 0x00, 0xC0, 0x3F},                        // poison = 1.5
    {0x03, 0x00},                                    // holy_water = 3
    {0x04, 0x00},                                    // amulets = 4
    {0x01},                                          // blessed
    {0x05, 0x00},                                    // charms = 5
    {0x00, 0x00, 0x01, 0x00},                        // gems = 65536
    {0x63},                                          // quicksilver = 99
    {0x0C, 0x00, 0x00, 0x00},                        // sword = 12
    {0xC8, 0x00, 0x00, 0x00},                        // shield = 200
    {0x0D, 0x00},                                    // type = 13 (a king who is an Elf)
    {0x00},                                          // virgin = no
    {0x68, 0x01},                                    // last_used = day 360
    {0x03, 0x00},                                    // status = 3 (In Battle)
    {0x04, 0x00},                                    // tampered = 4 (bestowed gold)
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40},  // scratch1 = 1000.0
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0},  // scratch2 = -2.5
    {0x01},                                          // blind
    {0x10, 0x00},                                    // wormhole = 16
    {0x10, 0x0E, 0x00, 0x00},                        // age = 3600 seconds
    {0x02, 0x00},                                    // battle_state = 2
    {0x03, 0x00},                                    // lives = 3
    {0x01, 0x00},                                    // degenerations = 1
});

TEST(CharacterRecordCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  // record_bytes places the joined bytes into an array of the record's fixed size.
  auto bytes = test::record_bytes<CharacterRecord::kSize>(kAldric);
  CharacterRecord r = decode_character(bytes);

  EXPECT_EQ(r.name, "Aldric");
  EXPECT_EQ(r.password, "pw");
  EXPECT_EQ(r.login, "JOHN SMITH");
  EXPECT_EQ(r.x, -125);
  EXPECT_EQ(r.y, 1100000);
  EXPECT_EQ(r.experience, 2500.5);
  EXPECT_EQ(r.level, 1);
  EXPECT_EQ(r.quickness, 30);
  EXPECT_EQ(r.strength, 45);
  EXPECT_EQ(r.sin, 0.25f);
  EXPECT_EQ(r.mana, 50000u);
  EXPECT_EQ(r.gold, 4000000000u);
  EXPECT_EQ(r.energy, -7);
  EXPECT_EQ(r.max_energy, 100);
  EXPECT_EQ(r.magic_level, 3u);
  EXPECT_EQ(r.brains, 85u);
  EXPECT_EQ(r.crowns, 2);
  EXPECT_EQ(r.ring_type, -5);
  EXPECT_EQ(r.ring_duration, 15);
  EXPECT_TRUE(r.palantir);
  EXPECT_EQ(r.poison, 1.5f);
  EXPECT_EQ(r.holy_water, 3);
  EXPECT_EQ(r.amulets, 4);
  EXPECT_TRUE(r.blessed);
  EXPECT_EQ(r.charms, 5);
  EXPECT_EQ(r.gems, 65536u);
  EXPECT_EQ(r.quicksilver, 99);
  EXPECT_EQ(r.sword, 12u);
  EXPECT_EQ(r.shield, 200u);
  EXPECT_EQ(r.type, 13);
  EXPECT_FALSE(r.virgin);
  EXPECT_EQ(r.last_used, 360);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.tampered, 4);
  EXPECT_EQ(r.scratch1, 1000.0);
  EXPECT_EQ(r.scratch2, -2.5);
  EXPECT_TRUE(r.blind);
  EXPECT_EQ(r.wormhole, 16);
  EXPECT_EQ(r.age, 3600u);
  EXPECT_EQ(r.battle_state, 2);
  EXPECT_EQ(r.lives, 3);
  EXPECT_EQ(r.degenerations, 1);

  // Every byte of the record belongs to a field: encoding gives them all back.
  EXPECT_EQ(encode_character(r), bytes);
}

TEST(CharacterRecordCodec, SeededValuesSurviveARoundTrip) {
  // The fixed seed makes the 50 rounds the same on every run.
  Rng rng;
  rng.seed(20240611);
  // Builds a string of 0 to max characters from '!' to '~' (33 plus 0 to 93); max is one below
  // each field's width, so a NUL still fits.
  auto text = [&](std::size_t max) {
    std::string s(static_cast<std::size_t>(rng.draw_mod(static_cast<int>(max) + 1)), ' ');
    for (char& ch : s) ch = static_cast<char>('!' + rng.draw_mod(94));
    return s;
  };
  // Two draws are shifted and XORed to fill more of the 32 bits than one draw could.
  auto u32 = [&] { return static_cast<std::uint32_t>(rng.draw()) << 17 ^ static_cast<std::uint32_t>(rng.draw()); };
  // Subtracts 16384 before narrowing to int16_t, so draws below 16384 become negative.
  auto i16 = [&] { return static_cast<std::int16_t>(rng.draw() - 16384); };
  for (int round = 0; round < 50; ++round) {
    CharacterRecord r;
    r.name = text(20);
    r.password = text(8);
    r.login = text(31);
    r.x = static_cast<std::int32_t>(u32());
    r.y = static_cast<std::int32_t>(u32());
    r.experience = u32() / 3.0;
    r.level = static_cast<std::uint16_t>(rng.draw());
    r.quickness = static_cast<std::uint16_t>(rng.draw());
    r.strength = static_cast<std::int32_t>(u32());
    r.sin = static_cast<float>(rng.draw()) / 8;
    r.mana = u32();
    r.gold = u32();
    r.energy = static_cast<std::int32_t>(u32());
    r.max_energy = static_cast<std::int32_t>(u32());
    r.magic_level = u32();
    r.brains = u32();
    r.crowns = static_cast<std::uint16_t>(rng.draw());
    r.ring_type = i16();
    r.ring_duration = i16();
    r.palantir = rng.draw_mod(2) == 1;
    r.poison = static_cast<float>(rng.draw()) / 4;
    r.holy_water = static_cast<std::uint16_t>(rng.draw());
    r.amulets = static_cast<std::uint16_t>(rng.draw());
    r.blessed = rng.draw_mod(2) == 1;
    r.charms = static_cast<std::uint16_t>(rng.draw());
    r.gems = u32();
    r.quicksilver = static_cast<std::int8_t>(rng.draw_mod(256) - 128);
    r.sword = u32();
    r.shield = u32();
    r.type = i16();
    r.virgin = rng.draw_mod(2) == 1;
    r.last_used = i16();
    r.status = i16();
    r.tampered = i16();
    r.scratch1 = -(u32() / 7.0);
    r.scratch2 = u32() / 9.0;
    r.blind = rng.draw_mod(2) == 1;
    r.wormhole = i16();
    r.age = u32();
    r.battle_state = i16();
    r.lives = i16();
    r.degenerations = i16();
    // ASSERT stops at the first failing round, which the message names.
    ASSERT_EQ(decode_character(encode_character(r)), r) << "round " << round;
  }
}

TEST(CharacterRecordCodec, AGlanceReadsAllButThePasswordAndTheLogin) {
  CharacterBytes b{};
  std::copy(kAldric.begin(), kAldric.end(), b.begin());
  CharacterRecord want = decode_character(b);
  // A glance is expected to leave exactly these two fields empty and to match the full decode in
  // all the others.
  want.password.clear();
  want.login.clear();
  EXPECT_EQ(glance_character(b), want);
}

TEST(CharacterRecordCodec, TextWithoutItsNulStopsAtItsWidth) {
  // A name filling all 21 bytes runs straight into the password.
  Bytes b = kAldric;
  // All 21 bytes of the name are overwritten, which removes its NUL.
  for (int i = 0; i < 21; ++i) b[i] = 'N';
  CharacterRecord r = decode_character(test::record_bytes<CharacterRecord::kSize>(b));
  EXPECT_EQ(r.name, std::string(21, 'N'));
  // The password starts at byte 21, so the name's read ends at its width and does not swallow it.
  EXPECT_EQ(r.password, "pw");

  // Written back, it keeps 20 characters and its NUL.
  auto out = encode_character(r);
  EXPECT_EQ(out[19], 'N');
  EXPECT_EQ(out[20], 0);
}

TEST(CharacterRecordCodec, AnyNonZeroFlagByteReadsAsTrue) {
  Bytes b = kAldric;
  // Offset 147 is the sum of the widths before virgin: 62 text bytes, then 85 bytes of numbers and
  // flags ending with the 2-byte type at 145.
  b[147] = 0x80;  // virgin
  EXPECT_TRUE(decode_character(test::record_bytes<CharacterRecord::kSize>(b)).virgin);
}

TEST(NameOfType, LongAndShortNames) {
  struct Case {
    int type;
    const char* long_name;
    const char* short_name;
  };
  // The cases give types 11, 14, 17, 21, 25 and 27 the name of their last digit, and give 90 and
  // 99 their own names. Types 0, 8, 10, 18, 20, 28, 91 and -1 give " ? " in both styles.
  const Case cases[] = {
      {1, "Magic User", " MU"},  {2, "Fighter", " FI"},      {3, "Elf", " EL"},          {4, "Dwarf", " DW"},
      {5, "Halfling", " HA"},    {6, "Experimento", " EX"},  {7, "Experimento", " EX"},  {11, "Magic User", " MU"},
      {14, "Dwarf", " DW"},      {17, "Experimento", " EX"}, {21, "Magic User", " MU"},  {25, "Halfling", " HA"},
      {27, "Experimento", " EX"}, {90, "Ex-Valar", " EV"},   {99, "Valar", " VA"},       {0, " ? ", " ? "},
      {8, " ? ", " ? "},         {10, " ? ", " ? "},         {18, " ? ", " ? "},         {20, " ? ", " ? "},
      {28, " ? ", " ? "},        {91, " ? ", " ? "},         {-1, " ? ", " ? "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of_type('l', c.type), c.long_name) << "type " << c.type;
    // Short names are three characters with a leading space.
    EXPECT_EQ(name_of_type('s', c.type), c.short_name) << "type " << c.type;
    // Any style but 'l' asks for the short name.
    EXPECT_EQ(name_of_type('L', c.type), c.short_name) << "type " << c.type;
  }
}

}  // namespace
}  // namespace tav

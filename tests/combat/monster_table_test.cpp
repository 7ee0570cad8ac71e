/*
 * Checks the monster-table text parser and the binary monster file. The shipped data file is
 * parsed and held to rules the game relies on: no stored Morgoth type, enough random and disguised
 * monsters, no strength sap in the first circle's range, and averages that rise with depth. Tables
 * built from plain_lines and join_lines then pin down field reading under both line ends, the
 * exact error text for each bad field, the fixed count of 100 and the 50-byte record layout.
 * parse_monster_table returns std::nullopt on success, and otherwise a message naming the 1-based
 * line.
 */
#include "combat/monster_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>

namespace tav {
namespace {

std::string shipped_table() {
  // Binary mode keeps any carriage returns, so the parser sees the line ends exactly as stored.
  std::ifstream in(std::string(TAV_SOURCE_DIR) + "/data/monsters.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShippedMonsterTable, ParsesIntoAHundredMonstersAsTheRulesNeedThem) {
  MonsterTable table;
  ASSERT_EQ(parse_monster_table(shipped_table(), table), std::nullopt);

  int random = 0, disguised = 0, mimics = 0;
  for (const auto& m : table) {
    // The parser refuses Morgoth's special type outright, so no stored row may carry it.
    EXPECT_NE(m.special_type, kMorgothSpecialType) << m.name;
    // Type 2 rows are the random monsters and type 3 rows the disguised ones; both counts are
    // bounded after the loop.
    if (m.special_type == 2) ++random;
    if (m.special_type == 3) ++disguised;
    if (m.name == "Mimic") {
      ++mimics;
      EXPECT_EQ(m.special_type, 3);
    }
  }
  EXPECT_EQ(mimics, 1);
  EXPECT_GE(random, 3) << "Morgoth needs sources among the random monsters";
  EXPECT_GE(disguised, 2);
  EXPECT_LE(disguised, 5);

  // The Dead Marshes' own monsters are there.
  for (std::size_t n = 0; n < 14; ++n) EXPECT_FALSE(table[n].name.empty()) << n;

  // The first circle meets 14..38; a strength sap there would draw from an
  // empty range (circle − 1 = 0).
  for (std::size_t n = 14; n <= 38; ++n) EXPECT_NE(table[n].special_type, 5) << table[n].name;
}

TEST(ShippedMonsterTable, DeeperMonstersAreHarderAndTheFirstIsEasy) {
  MonsterTable table;
  ASSERT_EQ(parse_monster_table(shipped_table(), table), std::nullopt);
  // Averages one field over an inclusive index range, so 14..38 divides by 25; field is any
  // callable taking a MonsterRecord.
  auto average = [&](std::size_t from, std::size_t to, auto field) {
    double sum = 0;
    for (std::size_t n = from; n <= to; ++n) sum += field(table[n]);
    return sum / static_cast<double>(to - from + 1);
  };
  auto strength = [](const MonsterRecord& m) { return double(m.strength); };
  auto hits = [](const MonsterRecord& m) { return double(m.hits); };
  auto experience = [](const MonsterRecord& m) { return m.experience; };
  // Unary plus turns each captureless lambda into a plain function pointer, which gives the braced
  // list a single element type to iterate.
  for (auto field : {+strength, +hits, +experience}) {
    // The ranges of the first circle, of circles 4..8 and of the deepest ones.
    EXPECT_LT(average(14, 38, field), average(39, 63, field));
    EXPECT_LT(average(39, 63, field), average(64, 99, field));
  }
  // Monster 14 dies to one melee blow of the weakest new character
  // (strength 20: at least 20 / 2 + 5) and cannot take a quarter of the
  // lowest starting energy (30) in one of its own blows.
  EXPECT_LE(table[14].hits, 15);
  // 30 / 4.0f is 7.5, so the first monster's strength must stay below 7.5.
  EXPECT_LT(table[14].strength, 30 / 4.0f);
}

// A well-formed table of 100 plain monsters, one line each after a comment.
std::vector<std::string> plain_lines() {
  // The header comment and the blank line put monster n on text line n + 3 and at vector index n +
  // 2, and the error cases below rely on both.
  std::vector<std::string> lines = {"# no | name | str | brains | quick | hits | exp | treas | special | flock", ""};
  for (int n = 0; n < 100; ++n) {
    lines.push_back(std::to_string(n) + " | Beast " + std::to_string(n) + " | 10 | 20 | 12.5 | 30 | 100 | 1 | 0 | 10");
  }
  return lines;
}

// The terminator follows every line, the last one included.
std::string join_lines(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

TEST(MonsterTable, ReadsFieldsOfAPlainTableWithEitherLineEnd) {
  // Each pass parses the same rows ended first by LF, then by CR LF, and must read identical
  // fields.
  for (const char* end : {"\n", "\r\n"}) {
    MonsterTable table;
    ASSERT_EQ(parse_monster_table(join_lines(plain_lines(), end), table), std::nullopt);
    const MonsterRecord& m = table[42];
    EXPECT_EQ(m.name, "Beast 42");
    EXPECT_EQ(m.strength, 10.0f);
    EXPECT_EQ(m.brains, 20);
    EXPECT_EQ(m.quickness, 12.5f);
    EXPECT_EQ(m.hits, 30);
    EXPECT_EQ(m.experience, 100.0);
    EXPECT_EQ(m.treasure_type, 1);
    EXPECT_EQ(m.special_type, 0);
    EXPECT_EQ(m.flock_percent, 10);
  }
}

TEST(MonsterTable, BrokenTablesAreRefusedWithTheirLine) {
  struct Case {
    int monster;       // whose line is replaced (line = monster + 3)
    std::string line;  // the replacement
    std::string error;
  };
  const Case cases[] = {
      {5, "6 | Beast | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0", "line 8: monster 6 found where monster 5 was expected"},
      {5, " | Beast | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0",
       "line 8: the monster number must be a whole number from 0 to 99, not ''"},
      {5, "5 |  | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0", "line 8: the name is empty"},
      {5, "5 | Twenty Characters!!! | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0",
       "line 8: the name 'Twenty Characters!!!' is longer than 19 characters"},
      {5, "5 | Beast | 1 | 1 | 1 | 1 | 1 | 0 | 0", "line 8: expected 10 fields separated by '|', found 9"},
      {5, "5 | Beast | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0 | 0", "line 8: expected 10 fields separated by '|', found 11"},
      {7, "7 | Beast | 1e3 | 1 | 1 | 1 | 1 | 0 | 0 | 0", "line 10: the strength must be a number from 0 to 1000000000, not '1e3'"},
      {7, "7 | Beast | -4 | 1 | 1 | 1 | 1 | 0 | 0 | 0", "line 10: the strength must be a number from 0 to 1000000000, not '-4'"},
      {7, "7 | Beast | 4 | 0x10 | 1 | 1 | 1 | 0 | 0 | 0",
       "line 10: the brains must be a whole number from 0 to 2147483647, not '0x10'"},
      {7, "7 | Beast | 4 | 1 | 1. | 1 | 1 | 0 | 0 | 0", "line 10: the quickness must be a number from 0 to 1000000000, not '1.'"},
      {7, "7 | Beast | 4 | 1 | 1 | 0 | 1 | 0 | 0 | 0",
       "line 10: the hits must be a whole number from 1 to 2147483647, not '0'"},
      {7, "7 | Beast | 4 | 1 | 1 | 9 | many | 0 | 0 | 0",
       "line 10: the experience must be a number from 0 to 1000000000000000, not 'many'"},
      {9, "9 | Beast | 4 | 1 | 1 | 9 | 1 | 14 | 0 | 0",
       "line 12: the treasure type must be a whole number from 0 to 13, not '14'"},
      {9, "9 | Beast | 4 | 1 | 1 | 9 | 1 | -1 | 0 | 0",
       "line 12: the treasure type must be a whole number from 0 to 13, not '-1'"},
      {9, "9 | Beast | 4 | 1 | 1 | 9 | 1 | 0 | 23 | 0", "line 12: special type 23 is Morgoth's and is never stored"},
      {9, "9 | Beast | 4 | 1 | 1 | 9 | 1 | 0 | 26 | 0",
       "line 12: the special type must be a whole number from 0 to 25, not '26'"},
      {9, "9 | Beast | 4 | 1 | 1 | 9 | 1 | 0 | 0 | 101",
       "line 12: the flock percent must be a whole number from 0 to 100, not '101'"},
  };
  for (const auto& c : cases) {
    auto lines = plain_lines();
    lines[static_cast<std::size_t>(c.monster) + 2] = c.line;
    MonsterTable table;
    EXPECT_EQ(parse_monster_table(join_lines(lines), table), c.error) << c.line;
  }
}

TEST(MonsterTable, ATableMustHoldExactlyAHundred) {
  auto short_table = plain_lines();
  short_table.pop_back();
  MonsterTable table;
  EXPECT_EQ(parse_monster_table(join_lines(short_table), table),
            "line 101: the table ends after 99 monsters; it must hold exactly 100 (0 to 99)");

  auto long_table = plain_lines();
  long_table.push_back("100 | Extra | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0");
  EXPECT_EQ(parse_monster_table(join_lines(long_table), table), "line 103: more than 100 monsters");
}

TEST(MonsterTable, MonsterFileIsTheRecordsInOrder) {
  MonsterTable table;
  ASSERT_EQ(parse_monster_table(join_lines(plain_lines()), table), std::nullopt);
  auto bytes = encode_monster_file(table);
  // 100 records of 50 bytes each and nothing more.
  ASSERT_EQ(bytes.size(), 5000u);
  MonsterBytes record;
  // Record 99 is the last 50 bytes, 4950..4999; decoding its name shows that the records sit in
  // monster order.
  std::copy(bytes.begin() + 99 * 50, bytes.begin() + 100 * 50, record.begin());
  EXPECT_EQ(decode_monster(record).name, "Beast 99");
}

}  // namespace
}  // namespace tav

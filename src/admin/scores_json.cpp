/*
 * Builds and writes a JSON scores file for web pages. write_scores_file gathers into a ScoresInput
 * the character records, which of them count as in play, the scoreboard, the last-death line, the
 * time and the settings. scores_json_text turns that input into text, escaping with json_string
 * and json_number. scores_json_path puts the file in the bulletin's directory, or in the
 * configuration's directory when there is no bulletin. The whole file is replaced under a lock.
 */
#include "admin/scores_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "admin/bulletins.h"
#include "admin/score_file.h"
#include "character/character_file.h"
#include "character/presence.h"
#include "door/door.h"
#include "state/announce.h"

namespace tav {

namespace {

// The rank a character's type gives, or nothing for a plain character.
std::optional<std::string_view> title_of(int type) {
  // The type tests are tried in this order, and the first that matches gives the title; type 90 is
  // matched by its number alone.
  if (is_crowned_type(type)) return "King";
  if (is_council_type(type)) return "Council of the Wise";
  if (is_valar_type(type)) return "Valar";
  if (type == 90) return "Ex-Valar";
  return std::nullopt;
}

std::string iso_time(const LocalTime& t) {
  char text[32];
  // The month is stored one lower, so month 0 with mday 5 prints as -01-05.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month + 1, t.mday, t.hour, t.min,
                t.sec);
  return text;
}

std::string name_or_null(const CharacterRecord* c) { return c ? json_string(c->name) : "null"; }

}  // namespace

std::string json_string(std::string_view text) {
  // Only printable ASCII, as everything the game writes from its records (an
  // older version or a hand edit may have left other bytes, not UTF-8).
  std::string out = "\"";
  // Because the text is cut to printable ASCII, only a quote and a backslash need escaping: a"b
  // becomes "a\"b".
  for (char ch : printable(text)) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string json_number(double value) {
  // JSON has no NaN or infinity, so such values are written as null.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // The shortest text that reads back as the same double.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string scores_json_text(const ScoresInput& in) {
  // With no character list the static empty vector stands in, so characters is a valid reference
  // in every case.
  static const std::vector<CharacterRecord> kNone;
  const std::vector<CharacterRecord>& characters = in.characters ? *in.characters : kNone;
  const BulletinOrder order = bulletin_order(characters);

  auto entry = [&](const CharacterRecord& c) {
    // The record's position comes from its address within characters, which lines it up with
    // in_play; a position past the end of in_play counts as not in play.
    const auto index = static_cast<std::size_t>(&c - characters.data());
    const bool playing = index < in.in_play.size() && in.in_play[index];
    const auto title = title_of(c.type);
    std::string out = "    {\"name\": " + json_string(c.name) +
                      ", \"title\": " + (title ? json_string(*title) : std::string("null")) +
                      ", \"class\": " + json_string(name_of_type('l', c.type)) +
                      ", \"level\": " + std::to_string(c.level) + ", \"experience\": " + json_number(c.experience) +
                      ", \"in_play\": " + (playing ? "true" : "false");
    if (in.show_logins) out += ", \"login\": " + json_string(c.login);
    return out + "}";
  };

  // The listed order is the king, then the Valar, then the council, then the other players, each
  // group as bulletin_order returned it.
  std::vector<const CharacterRecord*> listed;
  if (order.king) listed.push_back(order.king);
  if (order.valar) listed.push_back(order.valar);
  listed.insert(listed.end(), order.council.begin(), order.council.end());
  listed.insert(listed.end(), order.players.begin(), order.players.end());

  std::string out = "{\n";
  out += "  \"made\": " + json_string(iso_time(in.made_local)) + ",\n";
  out += "  \"made_epoch\": " + std::to_string(in.made_epoch) + ",\n";
  out += "  \"king\": " + name_or_null(order.king) + ",\n";
  out += "  \"valar\": " + name_or_null(order.valar) + ",\n";
  out += "  \"council\": [";
  for (std::size_t i = 0; i < order.council.size(); ++i) out += (i ? ", " : "") + json_string(order.council[i]->name);
  out += "],\n  \"characters\": [";
  for (std::size_t i = 0; i < listed.size(); ++i) out += (i ? ",\n" : "\n") + entry(*listed[i]);
  // An empty array closes on the same line as "[]"; a filled one closes on its own indented line.
  out += listed.empty() ? "],\n" : "\n  ],\n";

  out += "  \"hall_of_fame\": [";
  bool first = true;
  if (in.scoreboard)
    for (const ScoreRecord& s : *in.scoreboard) {
      // Only scoreboard entries at or above the configured level go into the hall of fame; first
      // decides whether a separator comes before the entry.
      if (s.level < in.hall_of_fame_min_level) continue;
      out += first ? "\n" : ",\n";
      first = false;
      out += "    {\"name\": " + json_string(s.name) + ", \"class\": " + json_string(name_of_type('l', s.type)) +
             ", \"level\": " + std::to_string(s.level);
      if (in.show_logins) out += ", \"login\": " + json_string(s.login);
      out += "}";
    }
  out += first ? "],\n" : "\n  ],\n";
  out += "  \"last_death\": " +
         (in.last_death && !in.last_death->empty() ? json_string(*in.last_death) : std::string("null")) + "\n";
  return out + "}\n";
}

std::string scores_json_path(const Game& g) {
  const ConfigRecord& config = g.call.config;
  // With a bulletin configured, the file goes in the bulletin's directory: /bbs/bull.txt gives
  // /bbs/ followed by kScoresFileName. A bulletin path with no slash gives the bare file name.
  if (config.bulletin_enabled && !config.bulletin_path.empty()) {
    const std::string bulletin = output_path(g, config.bulletin_path);
    const std::size_t slash = bulletin.rfind('/');
    return (slash == std::string::npos ? std::string() : bulletin.substr(0, slash + 1)) + std::string(kScoresFileName);
  }
  // Otherwise the name is joined straight onto config_directory, with no separator added here.
  return g.call.config_directory + std::string(kScoresFileName);
}

bool write_scores_file(Game& g) {
  const ConfigRecord& config = g.call.config;
  std::vector<CharacterRecord> characters;
  // Unlike the scoreboard, the characters are required: if their read fails, nothing is written.
  const int read = character_records(g).read_all(characters, TornTail::Drop, kMaxCharacters);
  if (read != 0) {
    log_error(g, "Unable to read the characters for the scores file - " + std::to_string(read) + ".\r\n");
    return false;
  }
  std::vector<ScoreRecord> scores;
  const int scores_read = read_scoreboard(g, scores);
  if (scores_read != 0 && scores_read != file_result::kNoSuchFile)
    log_error(g, "Unable to read the scoreboard for the scores file - " + std::to_string(scores_read) + ".\r\n");

  ScoresInput in;
  in.characters = &characters;
  in.in_play.resize(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i)
    in.in_play[i] = counts_as_in_game(g, characters[i], static_cast<int>(i));
  // A scoreboard that is missing or could not be read leaves the hall of fame empty rather than
  // partly filled.
  in.scoreboard = scores_read == 0 ? &scores : nullptr;
  // Only the first line of the last-death file is used, with 79 as the length limit passed to
  // read_first_line.
  in.last_death = read_first_line(g.call.paths[kLastDead], 79);
  in.made_epoch = g.clock.epoch_seconds();
  // The local time comes from the same epoch value, so both stamps name the same moment.
  in.made_local = g.clock.local(in.made_epoch);
  in.show_logins = config.show_logins;
  in.hall_of_fame_min_level = config.hall_of_fame_min_level;

  const std::string path = scores_json_path(g);
  // For web pages to read: everybody may read it, and it holds no password.
  if (!replace_file(path, scores_json_text(in), data_lock_path(g, kScoresLock), kPublicFileMode)) {
    // Any failure of replace_file is reported with the short-transfer code, whatever the actual
    // cause was.
    log_error(g, "Unable to open scores file - " + std::to_string(file_result::kShortTransfer) + ".\r\n");
    return false;
  }
  return true;
}

}  // namespace tav

/*
 * Builds the scores bulletin and the Hall of Fame as CR LF text and puts each in place, along with
 * the scores file. write_score_files reads the character records and the scoreboard, formats them
 * through bulletin_text and hall_of_fame_text, and hands each text to replace_file under a lock
 * named in the data directory. bulletin_order sorts the listed characters into king, Valar,
 * council and players. Its pointers point into the caller's vector, so that vector must outlive
 * the order and must not grow while the order is in use.
 */
#include "admin/bulletins.h"

#include <algorithm>
#include <cmath>

#include "admin/score_file.h"
#include "admin/scores_json.h"
#include "character/character_file.h"
#include "screens/screen_output.h"
#include "state/announce.h"

namespace tav {

namespace {

// Both outputs start with this same heading.
constexpr std::string_view kHeading = "\r\n            C u r r e n t   S c o r e s   f o r   T a v r e n o t h\r\n";

// The trailing CR LF LF leaves a blank line under the date.
std::string as_of(std::string_view date) {
  return "                        as of " + std::string(date) + "\r\n\n";
}

// A character taken into the bulletin: not a free slot, a reservation or a
// record cut short.
bool listed(const CharacterRecord& c) { return !c.name.empty() && !is_reserved_name(c.name); }

// The order of the players: more experience first; a NaN, which no order
// places, after every number.
bool more_experienced(const CharacterRecord* a, const CharacterRecord* b) {
  // This keeps a strict weak order for stable_sort: a NaN is never ahead, and a number is always
  // ahead of a NaN, so experiences [NaN, 5, 9] sort to [9, 5, NaN].
  if (std::isnan(a->experience)) return false;
  return std::isnan(b->experience) || a->experience > b->experience;
}

}  // namespace

BulletinOrder bulletin_order(const std::vector<CharacterRecord>& characters) {
  BulletinOrder order;
  for (const CharacterRecord& c : characters) {
    if (!listed(c)) continue;
    // The type tests run in this order, so a type that passes more than one goes to the first
    // group it matches.
    if (is_crowned_type(c.type))
      order.king = &c;  // a later king on file replaces an earlier one
    else if (is_valar_type(c.type))
      order.valar = &c;
    else if (is_council_type(c.type))
      order.council.push_back(&c);
    else
      order.players.push_back(&c);
  }
  // A stable sort keeps file order among equal experience; std::sort would not.
  std::stable_sort(order.players.begin(), order.players.end(), more_experienced);
  return order;
}

std::string bulletin_text(const std::vector<CharacterRecord>& characters, std::string_view date, bool show_logins,
                          const std::optional<std::string>& last_death) {
  // The pointers are valid only while `characters` is, which here means for this call.
  const BulletinOrder order = bulletin_order(characters);
  const CharacterRecord* king = order.king;
  const CharacterRecord* valar = order.valar;
  const std::vector<const CharacterRecord*>& council = order.council;
  const std::vector<const CharacterRecord*>& players = order.players;

  auto name = [](const CharacterRecord& c) { return printable(c.name); };
  auto run_by = [show_logins](const CharacterRecord& c) {
    // With logins hidden this gives an empty string, so the line ends after the padded fields.
    return show_logins ? format_text("Run by %-31s", printable(c.login).c_str()) : std::string();
  };
  auto ranked = [&](const CharacterRecord& c) {
    // The name is padded to 20 columns and the level right-justified in 5, so level 7 shows as
    // "Level     7".
    return format_text("%-20s  Level %5d       ", name(c).c_str(), static_cast<int>(c.level)) + run_by(c) + "\r\n";
  };

  std::string out(kHeading);
  out += as_of(date);
  if (king)
    out += "The king is \r\n" + ranked(*king) + "\n";
  else
    out += "There is no ruler at this time\r\n\n";
  // With no Valar nothing is written, not even a line saying so.
  if (valar) out += format_text("The valar is %-20s       ", name(*valar).c_str()) + run_by(*valar) + "\r\n\n";
  if (!council.empty()) {
    out += "Members of the Council of the Wise:\r\n";
    for (const CharacterRecord* c : council)
      out += format_text("%-20s                    ", name(*c).c_str()) + run_by(*c) + "\r\n";
  }
  if (!players.empty()) {
    out += "\r\nPlayers in order of level:\r\n";
    for (const CharacterRecord* c : players) out += ranked(*c);
  }
  // An absent last death and an empty one both leave the section out.
  if (last_death && !last_death->empty()) out += "\r\n\nThe last character to die was:\r\n" + *last_death + "\r\n";
  return out;
}

std::string hall_of_fame_text(const std::vector<ScoreRecord>* scoreboard, std::string_view date, bool show_logins,
                              int min_level) {
  std::string out(kHeading);
  out += as_of(date);
  out += "                                    Hall of Fame\r\n\n";
  // A null scoreboard leaves only the heading and the title.
  if (scoreboard) {
    out += "\r\n\nHall of Fame of Expired Characters:\r\n";
    for (const ScoreRecord& s : *scoreboard) {
      // A record below min_level is skipped; with min_level 10, a level 9 record is dropped.
      if (s.level < min_level) continue;
      out += format_text("%-20s  Level:%6d  Type:%3s\r\n", printable(s.name).c_str(), static_cast<int>(s.level),
                         name_of_type('l', s.type).c_str());
      // %-32.32s both pads and cuts the login to exactly 32 columns.
      if (show_logins) out += format_text("     Login:%-32.32s\r\n", printable(s.login).c_str());
    }
  }
  out += "\r\n\r\n";
  return out;
}

std::string output_path(const Game& g, const std::string& configured) {
  // An empty path stays empty, and the writer then logs it as a failure. A relative path is joined
  // to config_directory as it stands, with no separator added.
  if (configured.empty() || configured.front() == '/') return configured;
  return g.call.config_directory + configured;
}

std::string data_lock_path(const Game& g, std::string_view name) {
  // Unlike output_path, this inserts the "/" itself.
  return g.call.config.data_directory + "/" + std::string(name);
}

void write_bulletin_files(Game& g) { write_score_files(g); }

std::vector<std::string> write_score_files(Game& g) {
  std::vector<std::string> written;
  const ConfigRecord& config = g.call.config;
  // The date is taken once, so both files show the same time.
  const std::string date = clock_text(g.clock.local_now());
  // The whole file goes in place at once; a failure leaves the old one.
  auto replace = [&g, &written](const std::string& configured, const std::string& text, std::string_view what,
                      std::string_view lock_name) {
    // The log names kShortTransfer whatever the cause, including an empty path.
    const std::string path = output_path(g, configured);
    // The BBS shows these files to its callers.
    if (path.empty() || !replace_file(path, text, data_lock_path(g, lock_name), kPublicFileMode))
      log_error(g, "Unable to open " + std::string(what) + " - " + std::to_string(file_result::kShortTransfer) +
                       ".\r\n");
    else
      written.push_back(path);
  };

  if (config.bulletin_enabled) {
    std::vector<CharacterRecord> characters;
    // Any read error skips the bulletin, and the old file stays in place.
    const int read = character_records(g).read_all(characters, TornTail::Drop, kMaxCharacters);
    if (read != 0)
      log_error(g, "Unable to read the characters for the bulletin - " + std::to_string(read) + ".\r\n");
    else
      replace(config.bulletin_path,
              bulletin_text(characters, date, config.show_logins, read_first_line(g.call.paths[kLastDead], 79)),
              "bulletin file", kBulletinLock);
  }

  if (config.hall_of_fame_enabled) {
    std::vector<ScoreRecord> scores;
    const int read = read_scoreboard(g, scores);
    // A missing scoreboard is not logged. Any read failure still writes the Hall of Fame, with the
    // heading only.
    if (read != 0 && read != file_result::kNoSuchFile)
      log_error(g, "Unable to read the scoreboard for the Hall of Fame - " + std::to_string(read) + ".\r\n");
    replace(config.hall_of_fame_path,
            hall_of_fame_text(read == 0 ? &scores : nullptr, date, config.show_logins, config.hall_of_fame_min_level),
            "Hall of Fame output file", kHallOfFameLock);
  }

  // The scores file is attempted whatever the flags say; its path is listed only when the write
  // succeeds.
  if (write_scores_file(g)) written.push_back(scores_json_path(g));
  return written;
}

}  // namespace tav

// The state of one running copy of the game: the call, its configuration and
// data paths, the caller's character and the flags of the running copy. One
// object, passed explicitly; there are no process-wide game globals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/character_record.h"
#include "door/door.h"
#include "door/rng.h"
#include "door/shared_file.h"
#include "door/watched_file.h"
#include "state/config.h"
#include "state/login_record.h"
#include "state/screen_memory.h"

namespace tav {

struct Game;

// The call: who is calling, from which node, with which configuration.
struct CallState {
  ConfigRecord config;
  DataFileTable paths;            // full paths once build_data_paths has run
  std::string config_directory;   // where TAVRECFG was read ("" the current directory, else ends in "/")
  // The error log while the data directory is not yet known to be usable:
  // "TAVREERR" beside TAVRECFG. "" once it is (the log is the data
  // directory's then).
  std::string start_log;
  std::string user_name;          // trimmed, in capitals
  std::int16_t node_number = 0;
  std::string bbs_node_directory;
  bool wizard_mode = false;
  // The caller's login record, held from admission to the end of the game.
  LoginRecord login;
  std::int16_t login_index = -1;
  std::int32_t saved_logoff_time = 0;  // logoff time before wizard mode added its hours
  bool gem_value_logged = false;       // a gem value that is no price has been logged
  // A seed that replays the run's draws (TAVRENOTH_SEED); otherwise each run
  // is seeded from the clock.
  std::optional<std::uint32_t> fixed_seed;
};

// The character file as this copy last glanced at all of it, and when: the
// door's wait count and the file's write count then.
struct RecentCharacters {
  std::vector<CharacterRecord> records;
  // Whether each counts as in the game (its presence lock): −1 not asked yet.
  std::vector<std::int8_t> in_game;
  std::uint64_t waits = 0;
  std::uint64_t writes = 0;
  bool valid = false;
};

// What the presence lock of a slot last said, for the scans of every turn:
// asked when the game's monotonic clock read `asked_ms`, of a record whose
// `status` was this.
struct PresenceAnswer {
  std::int64_t asked_ms = 0;
  std::int16_t status = 0;
  bool playing = false;
  bool valid = false;
};

// The character file's bytes as this copy last read them whole, for the
// reads that only show or scan: a record whose lock another copy holds longer
// than such a read waits is shown as it was then. `busy` while that goes on
// (the sysop hears of it once).
struct LastGoodRead {
  std::vector<std::uint8_t> bytes;
  bool busy = false;
};

// The data files open for the whole run, and how this copy writes them.
struct OpenFiles {
  SharedFile character_file;
  SharedFile monster_file;
  // Quiet turns may skip writing the character while nobody else plays.
  bool playing_alone = false;
  int skipped_writes = 0;
  std::int16_t last_written_status = 0;
  bool shut_down = false;         // the shutdown has run; it runs once
  // An open of the character file of its own, whose lock on the presence
  // byte of `presence_slot` says that this copy plays that character.
  SharedFile presence_file;
  std::int16_t presence_slot = -1;
  RecentCharacters recent_characters;
  LastGoodRead last_good_characters;
  std::vector<PresenceAnswer> presence_answers;  // by slot
  // The VOID file open for reading, from the first turn start on, and its
  // records as last read whole (`voids_busy` while a lock held long keeps
  // them from being read again; the sysop hears of it once).
  SharedFile void_file;
  std::vector<std::uint8_t> last_good_voids;
  bool voids_busy = false;
  // The announcement line, looked at before every prompt.
  WatchedFile announcement;
};

// What the call is doing, for the tools that ask (the status channel).
enum class Doing : std::uint8_t { Entering, Prompt, MonsterBattle, PlayerFight, TradingPost, WizardEditor };

// The caller's character in play and the values derived from it.
struct PlayState {
  Doing doing = Doing::Entering;
  std::int16_t character_index = -1;
  CharacterRecord record;         // name "<null>" until one is chosen
  std::int64_t play_clock = 0;    // epoch seconds when the character entered play
  // The monotonic clock's milliseconds at the last count of age (unknown
  // until the character enters play): how much time really passed.
  static constexpr std::int64_t kUnknownMonotonic = std::numeric_limits<std::int64_t>::min();
  std::int64_t play_monotonic_ms = kUnknownMonotonic;
  bool record_changed = false;
  std::int16_t active_players = 0;
  // Derived from the caller's own character each update.
  std::int32_t effective_quickness = 0;
  std::int32_t effective_strength = 0;
  bool is_valar = false;
  bool at_origin = false;
  bool on_wormhole_point = false;
  // Set by describing the caller's own position.
  bool in_dead_marshes = false;
  bool beyond_point_of_no_return = false;
  // Set while a fight between players runs: takes this side out of the fight
  // in the file, for an end of the call that saves before the fight unwinds.
  std::function<void()> leave_fight;
  // The own record's pending-effect fields as this copy last read or wrote
  // them in the file (for slot `effect_on_file_slot`): a difference there is
  // another copy's sending, taken over before it could be overwritten.
  PendingEffect effect_on_file;
  std::int16_t effect_on_file_slot = -1;
  // Effects taken over while the record's own fields were taken (by a fight
  // between players, or by another effect); each waits for a turn start.
  std::vector<PendingEffect> held_effects;
};

// Calls that a lower floor makes into a higher one, set once at start-up.
struct Hooks {
  // Saves the character and closes the data files (the shutdown), so that
  // the error path can save before another program takes the game's place.
  void (*save_and_close)(Game& g) = nullptr;
  // Writes the bulletin and Hall of Fame files when configured, and the
  // scores for the web always.
  void (*bulletin_writer)(Game& g) = nullptr;
  // Tests put a stand-in for the character's death here; the game leaves it
  // unset and the death rules run.
  void (*death_stand_in)(Game& g, CharacterRecord& r, std::string_view cause) = nullptr;
};

// Says what the call does while it lives, then what it did before.
class DoingScope {
 public:
  DoingScope(PlayState& play, Doing now) : play_(play), before_(play.doing) { play.doing = now; }
  ~DoingScope() { play_.doing = before_; }
  DoingScope(const DoingScope&) = delete;
  DoingScope& operator=(const DoingScope&) = delete;

 private:
  PlayState& play_;
  Doing before_;
};

struct Game {
  Game(Door& door, Rng& rng) : door(door), clock(door.clock()), rng(rng) {}

  Door& door;
  Clock& clock;
  Rng& rng;

  CallState call;
  OpenFiles files;
  PlayState play;
  ScreenMemory screen;            // what the screen last showed, and its redraw flags
  Hooks hooks;
};

// new_screen: clear the screen, home the cursor, and ask for a full redraw.
void new_screen(Game& g);
// end_session: the orderly end from anywhere; never returns.
[[noreturn]] void end_session(Game& g);

// clear_rows_from: blanks rows from `row` to 22 and leaves the cursor at the
// start of `row`.
void clear_rows_from(Game& g, int row);
// Blanks rows 4 and 5 when a message stands there, and clears message_shown.
void clear_message_rows(Game& g);

// A menu line: each item's key letter in bold yellow and the rest in bold white.
using MenuItems = std::vector<std::pair<const char*, const char*>>;
void draw_menu_list(Game& g, const MenuItems& items);
inline void draw_menu(Game& g, std::initializer_list<std::pair<const char*, const char*>> items) {
  draw_menu_list(g, MenuItems(items));
}

// The configured gold value of one gem when a rule can divide by it (1 or
// more); otherwise 0, and the fault is logged once per call.
std::int32_t usable_gem_value(Game& g);

// The prompt "[minutes]=>" at a position; the minutes left only in remote mode.
void command_prompt(Game& g, int row, int column);
// One command key; a ring of kind 5 turns every key into a random keypad digit.
char get_command_key(Game& g, int ring);

// The bulletin and Hall of Fame files when configured, and the scores for the
// web, when a writer is set.
void write_bulletins(Game& g);

// Error log and the error path.
void log_error(Game& g, std::string_view message);
// What the caller is shown when an error ends the call.
inline constexpr std::string_view kForcedReturnText = "Because of an error, I am forced to return you to Reality...";
[[noreturn]] void forced_return(Game& g);
// `log_detail` is added to the log's line only (the path and the reason, when known).
[[noreturn]] void unrecoverable_error(Game& g, std::string_view path, int result, std::string_view log_detail = {});

}  // namespace tav

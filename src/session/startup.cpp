#include "session/startup.h"
#include "door/values.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "admin/bulletins.h"
#include "character/character_file.h"
#include "character/presence.h"
#include "character/death.h"
#include "character/levels.h"
#include "door/account.h"
#include "door/drop_files.h"
#include "door/seed.h"
#include "door/sysop_console.h"
#include "door/system_info.h"
#include "session/admission.h"
#include "session/status_answer.h"
#include "session/title.h"
#include "state/error_log.h"

namespace tav {

namespace {
constexpr std::string_view kVersion = "Tavrenoth 6.1-Alpha";
constexpr std::int64_t kMonsterFileSize = 5000;

[[noreturn]] void exit_with(int code) { throw ProgramExit{code}; }

// " (PATH: REASON; running as ACCOUNT)" for a file whose open gave `result`:
// a BBS may run the game as another account than the one that set it up.
std::string open_failure(const std::string& path, int result, bool for_writing = false) {
  std::string reason = read_failure_reason(path, for_writing);
  if (reason.empty()) reason = "the open failed (" + std::to_string(result) + ")";
  return failure_suffix(path, reason);
}

void read_configuration(Game& g, const std::string& argv0) {
  g.call.config_directory = program_directory(argv0);
  // Until the data directory is known to be usable, failures are logged
  // beside the configuration, where the sysop who set it up will look.
  g.call.start_log = g.call.config_directory + "TAVREERR";
  const std::string path = g.call.config_directory + "TAVRECFG";
  SharedFile f(path);
  // Only a regular file, opened without waiting: a FIFO under its name must
  // not hold the call.
  if (const int opened = shared_open_outside(f, true); opened != 0) {
    log_error(g, "ERROR in opening config file" + open_failure(path, opened));
    exit_with(1);
  }
  ConfigBytes bytes{};
  const std::int64_t size = shared_size(f);
  const std::size_t got = shared_read(f, bytes.data(), bytes.size());
  shared_close(f);
  g.call.config = decode_config(bytes);
  // A configuration cut short (or something else under its name) would put
  // every data file, and the error log, at the root of the file system. It
  // is refused.
  std::string problem;
  if (size != static_cast<std::int64_t>(ConfigRecord::kSize) || got != bytes.size())
    problem = "ERROR - The configuration file " + path + " holds " + std::to_string(size) + " bytes instead of " +
              std::to_string(ConfigRecord::kSize);
  else if (g.call.config.data_directory.empty())
    problem = "ERROR - The configuration file " + path + " names no data directory";
  if (problem.empty()) return;
  log_error(g, problem);
  exit_with(1);
}

// The data directory must take the game's files before anything is read from
// it or written to it; until then the log stays beside the configuration.
void check_data_directory(Game& g) {
  const std::string& dir = g.call.config.data_directory;
  const std::string problem = data_directory_problem(dir);
  if (problem.empty()) {
    g.call.start_log.clear();
    return;
  }
  std::string message = "ERROR - The data directory cannot be used" + failure_suffix(dir, problem);
  // A relative one is taken from wherever the BBS started the game: a start
  // in the wrong directory shows as such.
  if (!dir.starts_with('/')) message += ", taken relative to the working directory " + working_directory();
  log_error(g, message);
  forced_return(g);
}

// A failure found before the drop file tells where the caller's line is: the
// caller is told on standard output, where a door's caller always is then.
[[noreturn]] void refuse_on_standard_output(Game& g, int code) {
  Door& d = g.door;
  if (!d.session.remote()) d.session.comm_port = 1;
  d.send_string("\r\n" + std::string(kForcedReturnText) + "\r\n");
  d.pause_seconds(5);
  d.terminal().flush();
  exit_with(code);
}

// The node of a door run: 0 to 32767 (text that is no number is node 0). A
// negative one would make a local game with nobody at its console.
void check_node_number(Game& g, const std::vector<std::string>& args) {
  if (args.size() < 2) return;
  const std::int64_t node = leading_number(args[1]);
  if (node >= 0 && node <= 32767) return;
  log_error(g, "ERROR - The node number '" + printable(args[1]) + "' is not a number from 0 to 32767");
  refuse_on_standard_output(g, 1);
}

void check_node_directory(Game& g, const std::vector<std::string>& args) {
  if (args.size() < 3) {
    g.call.bbs_node_directory = g.call.config.drop_file_directory;
    return;
  }
  std::string dir = args[2];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!path_exists(dir)) {
    log_error(g, "ERROR - Unable to locate directory '" + dir + "'");
    refuse_on_standard_output(g, 1);
  }
  if (!is_directory(dir)) {
    log_error(g, "ERROR - '" + dir + "' is not a directory");
    refuse_on_standard_output(g, 1);
  }
  g.call.bbs_node_directory = dir;
}

// The opt-in idle limit, "--idle=MINUTES" after the node and its directory:
// BBS software that leaves the doors of callers who have gone running would
// otherwise hold the node until the caller's time runs out. 0 for none.
std::int64_t idle_limit_from(Game& g, const std::vector<std::string>& args) {
  constexpr std::string_view kIdle = "--idle=";
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (!args[i].starts_with(kIdle)) continue;
    bool any = false;
    const std::string_view value = std::string_view(args[i]).substr(kIdle.size());
    const std::int64_t minutes = leading_number(value, &any);
    if (any && minutes >= 1 && minutes <= 1440 && value.find_first_not_of("0123456789") == std::string_view::npos)
      return minutes;
    log_error(g, "ERROR - '" + printable(args[i]) + "' is no number of minutes from 1 to 1440; no idle limit");
  }
  return 0;
}

// The caller's line of a door run: a connected socket handed over by the
// drop file, else standard input and output. A socket is a remote caller
// whatever the comm type says; a local call (the sysop at the BBS's own
// console) talks to standard input and output as its console.
// Returns what the log should hear of the handle ("" when nothing).
std::string connect_caller_line(Game& g) {
  Door& d = g.door;
  DoorSession& s = d.session;
  const bool attached = s.line_descriptor >= 0 && d.terminal().attach_line(s.line_descriptor);
  if (attached && !s.remote()) s.comm_port = 1;
  // −1 is how BBS software says "no socket, standard I/O", and 0 or 1 name
  // standard I/O itself: only another handle that cannot be used is news.
  const bool names_other = !s.line_handle.empty() && s.line_handle != "-1" && s.line_descriptor != 0 &&
                           s.line_descriptor != 1;
  if (!s.remote()) d.terminal().use_line_as_console();
  if (!attached && s.remote() && names_other)
    return "DOOR32.SYS hands over the connection '" + printable(s.line_handle) +
           "', which is not a connected socket; the caller's line is standard input and output";
  return {};
}

void identify_caller(Game& g, const std::vector<std::string>& args) {
  Door& d = g.door;
  if (args.size() < 2) {
    d.session.comm_port = 0;
    d.session.terminal_mode = 2;
    check_data_directory(g);
    // The quiet time of a local game is counted as a call's is, so setting
    // the machine's clock does not end it.
    d.start_call_clock();
    // A local game is seeded as a door call is, or every one would be the same game.
    g.rng.seed(g.call.fixed_seed.value_or(clock_seed(g.clock)));
    new_screen(g);
    std::string name;
    do {
      d.print_at(11, 0, "Enter your user name: ");
      name = d.read_line(18);
    } while (name.empty());
    g.call.user_name = name;
    return;
  }
  g.call.node_number = saturate<std::int16_t>(leading_number(args[1]));
  d.session.node_number = g.call.node_number;
  // A kind the game does not know is found before any file is looked for,
  // so that the log names the setting instead of a missing file.
  const std::string& kind = g.call.config.bbs_type;
  const std::vector<std::string_view> kinds = bbs_kind_names();
  if (std::find(kinds.begin(), kinds.end(), upper(kind)) == kinds.end()) {
    log_error(g, "Unknown error return from read_bbs_info (1): bbs_type '" + printable(kind) +
                     "' in TAVRECFG is none of " + bbs_kind_list());
    d.show_cursor();
    refuse_on_standard_output(g, 1);
  }
  DropFileSources from;
  from.bbs_type = kind;
  from.drop_directory = g.call.config.drop_file_directory;
  from.node_directory = g.call.bbs_node_directory;
  from.rbbs_file_names = g.call.config.rbbs_file_names;
  DropFileProblem problem;
  int result = read_bbs_info(d.session, g.rng, g.clock, g.call.node_number, from, &problem);
  if (g.call.fixed_seed) g.rng.seed(*g.call.fixed_seed);
  if (result != 0) {
    std::string message = drop_file_error_text(result, g.call.node_number);
    if (message.empty()) {
      log_error(g, "Unknown error return from read_bbs_info (" + std::to_string(result) + ")");
      d.show_cursor();
      refuse_on_standard_output(g, 1);
    }
    // A drop file read whole but naming nobody has told where the caller's
    // line is, and its lines are not the fault.
    const bool read_whole = result == kNoPrintableName;
    // The file as it was looked for, and why it would not open, or what it
    // held when it did.
    if (!problem.path.empty() && !read_whole)
      message += failure_suffix(problem.path, !problem.reason.empty() ? problem.reason
                                              : problem.lines == 1    ? std::string("it has 1 line")
                                                  : "it has " + std::to_string(problem.lines) + " lines");
    log_error(g, message);
    if (read_whole) {
      const std::string line_note = connect_caller_line(g);
      if (!line_note.empty()) log_error(g, line_note);
    }
    // Nothing else is known of the caller's line: it is standard output.
    if (!d.session.remote()) d.session.comm_port = 1;
    forced_return(g);
  }
  g.call.user_name = d.session.user_name;
  d.start_call_clock();
  const std::string line_note = connect_caller_line(g);
  check_data_directory(g);
  // What a call that goes on should tell the sysop is logged where the rest
  // of the call's log goes, in the data directory.
  if (!line_note.empty()) log_error(g, line_note);
  // The node is the command line's: its console socket, its reports. A drop
  // file naming another one is most likely a BBS set up for another node.
  if (d.session.node_number != g.call.node_number) {
    log_error(g, "The drop file names node " + std::to_string(d.session.node_number) +
                     " but the command line names node " + std::to_string(g.call.node_number) +
                     "; the call is node " + std::to_string(g.call.node_number));
    d.session.node_number = g.call.node_number;
  }
  d.idle_limit_minutes = idle_limit_from(g, args);
  // The sysop's console of this node; the call goes on without one.
  if (!d.terminal().open_console(sysop_console_path(g.call.config.data_directory, g.call.node_number))) {
    const std::string why = d.terminal().console_problem();
    if (!why.empty())
      log_error(g, "No sysop console for this call on node " + std::to_string(g.call.node_number) + ": " + why);
  }
  if (d.session.remote() && !d.session.snoop) {
    d.local_clear();
    d.hide_cursor();
  }
  int event = d.poll_connection();
  if (event != 0) d.handle_connection_event(event);
  if (d.session.terminal_mode < 2) {
    new_screen(g);
    d.send_string("This program must have ANSI / VT100 function set to run\r\n");
    d.send_string("Do you want to continue (Y/N)? ");
    if (d.get_key("YN", false) == 'N') end_session(g);
  }
  d.session.terminal_mode = 2;
}

void open_play_files(Game& g) {
  const std::string& characters = g.call.paths[kCharacters];
  g.files.character_file.path = characters;
  int result = shared_open(g.files.character_file, kModeSharedWrite, true, false);
  if (result != 0) unrecoverable_error(g, characters, result, open_failure(characters, result, true));

  g.files.monster_file.path = g.call.paths[kMonsters];
  result = shared_open(g.files.monster_file, 0, true, false);
  std::string problem;
  if (result != 0)
    problem = "You forgot to put the monster file with the other data files" +
              open_failure(g.files.monster_file.path, result);
  else if (std::int64_t size = shared_size(g.files.monster_file); size != kMonsterFileSize)
    problem = "The monster file " + g.files.monster_file.path + " holds " + std::to_string(size) +
              " bytes instead of 5000 (100 monsters)";
  if (problem.empty()) return;
  Door& d = g.door;
  d.set_attributes({1, 33});
  d.print_at(10, 1, "I'm sorry, but the monster file is missing and the game is not much fun\r\n");
  d.send_string("to play without.  I will send a message to the wizard to notify him of\r\n");
  d.send_string("of the problem.  Please try again later.\r\n");
  d.set_attributes({0});
  log_error(g, problem);
  forced_return(g);
}

void ask_colour(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.print_centered(11, "Please make sure NUM LOCK is enabled.");
  d.print_centered(21, "Do you want color?");
  d.colour_enabled = d.get_key("YN", false) == 'Y';
  d.set_attributes({0});
}

void start_and_play(Game& g, const std::vector<std::string>& args) {
  Door& d = g.door;
  build_data_paths(g.call.paths, g.call.config.data_directory);
  check_node_number(g, args);
  open_status_channel(g);
  identify_caller(g, args);
  while (!g.call.user_name.empty() && g.call.user_name.back() == ' ') g.call.user_name.pop_back();
  g.call.user_name = upper(g.call.user_name);
  d.session.user_name = g.call.user_name;
  if (d.session.remote()) startup_status_line(g);
  d.stopwatch_clear_all();
  if (d.session.logoff_time <= d.session.allowance_start) d.session.logoff_time += 86400;
  g.call.login = LoginRecord{};
  g.call.login.login_name = g.call.user_name;
  admit_caller(g);
  open_play_files(g);
  ask_colour(g);
  purge_idle_characters(g);
  d.short_timeout = false;
  g.call.wizard_mode = false;
  g.play.active_players = 0;
  select_character(g);
}

void farewell(Game& g) {
  Door& d = g.door;
  if (d.poll_connection() == key::CarrierLost) return;
  d.cursor_to(0, 23);
  d.set_attributes({1});
  d.send_string("Returning you to ");
  d.set_attributes({5, 36});
  d.send_string("Reality...");
  d.set_attributes({0});
  // The line ends, so the BBS's next output cannot write over it.
  d.send_string("\r\n");
}
}  // namespace

std::string version_line() {
  std::string line(kVersion);
  line.resize(80, ' ');
  return line;
}

std::string version_number() {
  std::string_view v = kVersion;
  v.remove_prefix(v.find(' ') + 1);
  return std::string(v.substr(0, v.find(' ')));
}

std::string program_directory(const std::string& argv0) {
  std::size_t slash = argv0.rfind('/');
  return slash == std::string::npos ? std::string() : argv0.substr(0, slash + 1);
}

void startup_status_line(Game& g) {
  std::string line = version_line();
  std::string hm = format_hms(g.door.time_of_day()).substr(0, 5);
  std::string opened = "Opened @ " + hm;
  line.replace(80 - opened.size(), opened.size(), opened);
  std::string name = g.call.user_name.substr(0, 31);
  int at = 39 - static_cast<int>(name.size()) / 2;
  line.replace(static_cast<std::size_t>(at), name.size(), name);
  g.door.set_status_line(line, 0, 3);
  g.door.draw_status_line();
}

void shutdown_game(Game& g) {
  if (g.files.shut_down) return;
  g.files.shut_down = true;
  CharacterRecord& r = g.play.record;
  // A fight still running is left first, so its fields are not saved.
  if (auto leave = std::exchange(g.play.leave_fight, nullptr)) leave();
  if (g.play.character_index >= 0 && r.name != kFreeSlot) {
    // A character that never reached level 1 is given up and its slot freed.
    if (r.level == 0) r.name = std::string(kFreeSlot);
    r.status = kStatusOff;
    r.battle_state = 0;
    count_play_time(g, r);
    update_login_record(g);
    int result = store_character(g, r, g.play.character_index);
    if (result != 0)
      log_error(g, "An unrecoverable error has occured reading " + g.files.character_file.path + ". (" +
                       std::to_string(result) + ")");
    write_bulletins(g);
  } else if (g.play.character_index >= 0) {
    // A final death has freed the slot and written the bulletins; the call
    // still counts for the caller's daily limits.
    update_login_record(g);
  }
  // The character is saved: only now may another copy take it up.
  release_presence(g);
  shared_close(g.files.character_file);
  shared_close(g.files.monster_file);
  // The cursor stays where the last text's line end left it, at the start
  // of a line below everything the caller was shown.
  g.door.show_cursor();
}

int run_game(Game& g, const std::vector<std::string>& args) {
  g.play.character_index = -1;
  g.play.record = CharacterRecord{};
  g.door.log_sink = [&g](std::string_view message) { log_error(g, message); };
  g.hooks.save_and_close = &shutdown_game;
  // A test may have put a stand-in here already.
  if (!g.hooks.bulletin_writer) g.hooks.bulletin_writer = &write_bulletin_files;
  // Another node's update takes microseconds; a long wait means a stopped or
  // hung holder, and the sysop should hear of it.
  set_slow_lock_reporter([&g](const std::string& path, std::int64_t waited_ms, bool taken) {
    log_error(g, "Waited " + std::to_string(waited_ms) + " ms for a lock on " + path + (taken ? "" : ", in vain"));
  });
  struct ReporterReset {
    ~ReporterReset() { set_slow_lock_reporter(nullptr); }
  } reporter_reset;
  try {
    try {
      read_configuration(g, args.empty() ? std::string() : args[0]);
      check_node_directory(g, args);
      start_and_play(g, args);
    } catch (const EndSession&) {
    }
    // The start-up point: every orderly end arrives here.
    try {
      farewell(g);
    } catch (const EndSession&) {
      // The line went while saying goodbye; the save below still runs.
    }
    shutdown_game(g);
    return 0;
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

}  // namespace tav

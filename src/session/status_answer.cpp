/*
 * Builds the single line this copy gives in answer on its status channel, and starts that channel.
 * open_status_channel hands the terminal a callback that calls status_line with the current idle
 * time each time the channel is asked. status_line reads the live record and call state, so each
 * answer shows the moment it was asked.
 */
#include "session/status_answer.h"

#include "character/character_file.h"
#include "door/status_channel.h"
#include "screens/status_panel.h"

namespace tav {

namespace {

// A field of the line: printable, and never the tab that separates fields.
std::string field(std::string_view text) {
  std::string out;
  // Whatever printable returns, only bytes 32 to 126 are kept, so a tab or line end can never
  // split or add a field.
  for (char c : printable(text))
    if (c >= 32 && c <= 126) out += c;
  return out;
}

}  // namespace

std::string_view doing_text(const Game& g) {
  // A sysop chat is reported ahead of whatever the character is doing.
  if (g.door.chat_active) return "chatting with the sysop";
  switch (g.play.doing) {
    case Doing::Entering: return "entering the game";
    case Doing::Prompt: return "at the prompt";
    case Doing::MonsterBattle: return "in battle with a monster";
    case Doing::PlayerFight: return "fighting another player";
    case Doing::TradingPost: return "at the trading post";
    case Doing::WizardEditor: return "in the wizard's editor";
  }
  return "";
}

std::string status_line(Game& g, std::int64_t idle_ms) {
  const CharacterRecord& r = g.play.record;
  // With no slot taken, an empty name or a reserved name, the character, level, place, x and y
  // fields stay empty.
  const bool playing = g.play.character_index >= 0 && !r.name.empty() && !is_reserved_name(r.name);
  std::string place;
  if (playing) {
    place = describe_location(g, 's', r, false);
    constexpr std::string_view kIsIn = " is in ";
    // Only the place after a leading " is in " is kept.
    if (place.starts_with(kIsIn)) place.erase(0, kIsIn.size());
  }
  // Node 0 is a local game and shows as "local".
  const std::string node = g.call.node_number > 0 ? std::to_string(g.call.node_number) : "local";
  std::string line = node + "\t" + field(g.call.user_name) + "\t" + (playing ? field(r.name) : "") + "\t" +
                     (playing ? std::to_string(r.level) : "") + "\t" + field(place) + "\t" +
                     (playing ? std::to_string(r.x) : "") + "\t" + (playing ? std::to_string(r.y) : "") + "\t" +
                     std::to_string(std::max<std::int64_t>(0, idle_ms) / 1000) + "\t" + std::string(doing_text(g));
  return line + "\n";
}

void open_status_channel(Game& g) {
  // The callback keeps a reference to g, so g must outlive the channel.
  g.door.terminal().open_status_channel(status_channel_path(g.call.config.data_directory),
                                        [&g](std::int64_t idle_ms) { return status_line(g, idle_ms); });
}

}  // namespace tav

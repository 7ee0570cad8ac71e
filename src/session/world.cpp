/*
 * Moves a character on the world map and through the Wormholes. keypad_step, move_to and teleport
 * change the record's x and y. At the end of each moving turn, boundary_rules may ask about the
 * Point of No Return, and once it is crossed it keeps both coordinates inside an outer belt. While
 * the record's wormhole field names a room, wormhole_prompt takes the place of the normal prompt
 * and walks the wormhole_exits table. Each command returns a Next value that tells the main loop
 * what to do afterwards.
 */
#include "session/world.h"
#include "door/values.h"

#include <algorithm>
#include <cstdlib>

#include "admin/character_editor.h"
#include "powers/powers.h"
#include "state/announce.h"
#include "session/commands.h"
#include "state/geometry.h"

namespace tav {

namespace {
// A coordinate whose absolute value reaches kBoundary is at the Point of No Return. kOuterLimit
// caps how far out a character who has crossed can be.
constexpr std::int64_t kBoundary = 1'100'000;
constexpr std::int64_t kOuterLimit = 2'000'000;

// dx and dy are 64-bit, so the sum is formed without wrapping before saturate fits it to the
// 32-bit field.
void move_by(CharacterRecord& r, std::int64_t dx, std::int64_t dy) {
  r.x = saturate<std::int32_t>(r.x + dx);
  r.y = saturate<std::int32_t>(r.y + dy);
}

void too_far(Game& g) {
  g.door.set_attributes({1, 31});
  g.door.print_at(5, 0, "Too far.");
  g.door.set_attributes({0});
}
}  // namespace

// A diagonal key moves d on both axes, and d is derived from the straight step. North and east are
// positive y and x. Any other key, 5 included, moves nothing and returns false, so the caller can
// try other commands.
bool keypad_step(CharacterRecord& r, char key) {
  const std::int64_t s = step_straight_for(r.level), d = step_diagonal_for(step_straight_for(r.level));
  switch (key) {
    case '8': case 'N': move_by(r, 0, s); return true;
    case '2': case 'S': move_by(r, 0, -s); return true;
    case '6': case 'E': move_by(r, s, 0); return true;
    case '4': case 'W': move_by(r, -s, 0); return true;
    case '9': move_by(r, d, d); return true;
    case '7': move_by(r, -d, d); return true;
    case '3': move_by(r, d, -d); return true;
    case '1': move_by(r, -d, -d); return true;
    default: return false;
  }
}

Next move_to(Game& g, CharacterRecord& r) {
  g.screen.message_shown = true;
  std::int32_t nx = r.x, ny = r.y;
  // Declining the coordinate prompt still ends a moving turn, while a target out of reach only
  // gives a new prompt.
  if (!g.door.read_coordinates(4, 0, "Move to: ", nx, ny, true)) return Next::MovingTurn;
  std::int32_t d = trunc32(distance(r.x, nx, r.y, ny));
  // The reach is the straight keypad step for the level, in any direction, compared with the
  // truncated distance.
  if (d > step_straight_for(r.level)) {
    too_far(g);
    return Next::Prompt;
  }
  r.x = nx;
  r.y = ny;
  return Next::MovingTurn;
}

Next teleport(Game& g, CharacterRecord& r) {
  // Below level 12 or magic level 40, the command does nothing but still takes a moving turn.
  if (r.level < 12 || r.magic_level < 40) return Next::MovingTurn;
  g.screen.message_shown = true;
  std::int32_t nx = r.x, ny = r.y;
  if (!g.door.read_coordinates(4, 0, "Transport to: ", nx, ny, true)) return Next::MovingTurn;
  std::int64_t d = trunc32(distance(r.x, nx, r.y, ny));
  // High ranks reach a million further. Example: level 12 with magic level 40 reaches 20 * (12 +
  // 40) = 1040.
  std::int64_t range = (is_high_rank_type(r.type) ? 1'000'000 : 0) + 20 * (static_cast<std::int64_t>(r.level) + r.magic_level);
  if (range < d && !g.play.at_origin) {
    too_far(g);
    return Next::Prompt;
  }
  // Mana costs 20 for each whole 75 of distance, plus 20. A jump of 1040 costs 13 * 20 + 20 = 280,
  // and one under 75 costs 20. At the origin neither the range nor the cost applies.
  std::int64_t cost = (d / 75) * 20 + 20;
  if (cost > r.mana && !g.play.at_origin) {
    g.door.set_attributes({33});
    g.door.print_at(5, 0, "Not enough power for that distance.");
    g.door.set_attributes({0});
    return Next::Prompt;
  }
  r.x = nx;
  r.y = ny;
  // Here cost is at most r.mana, so the unsigned subtraction does not wrap.
  if (!g.play.at_origin) r.mana -= static_cast<std::uint32_t>(cost);
  return Next::MovingTurn;
}

namespace {
// Every coordinate at or past the boundary stops just short of it.
void hold_short(CharacterRecord& r) {
  // Example: x = -1,250,000 becomes -1,099,999 and stays on its side.
  if (abs64(r.x) >= kBoundary) r.x = static_cast<std::int32_t>(sign(r.x) * (kBoundary - 1));
  if (abs64(r.y) >= kBoundary) r.y = static_cast<std::int32_t>(sign(r.y) * (kBoundary - 1));
}

// Keeps the sign of a nonzero c and pulls its size into 1,100,000..2,000,000. For example, 500
// becomes 1,100,000 and -3,000,000 becomes -2,000,000.
std::int32_t pull_into_belt(std::int32_t c) {
  return static_cast<std::int32_t>(sign(c) * std::min(std::max(abs64(c), kBoundary), kOuterLimit));
}
}  // namespace

void boundary_rules(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  // Only a character at or past the boundary on either axis is asked or stopped. The Valar are
  // always held short, and a character who has crossed is not asked again.
  if (abs64(r.x) >= kBoundary || abs64(r.y) >= kBoundary) {
    if (!g.play.is_valar && !g.play.beyond_point_of_no_return) {
      clear_rows_from(g, 4);
      g.screen.message_shown = false;
      g.screen.redraw_stats = true;
      g.screen.redraw_menu = true;
      d.set_attributes({1, 5, 37, 41});
      d.print_at(4, 0, " WARNING ");
      d.set_attributes({0, 1, 33});
      d.print_text("You are about to enter the ");
      d.set_attributes({0, 5, 30, 43});
      d.print_text("POINT OF NO RETURN!");
      d.set_attributes({0, 1, 33});
      d.print_at(5, 0, "         Once you go in, it is very difficult to return.");
      d.set_attributes({0, 30, 42});
      d.print_at(7, 0, "ARE YOU SURE YOU WANT TO ENTER (Y/N)? ");
      d.set_attributes({0});
      if (d.get_key("NY", false) == 'N')
        hold_short(r);
      else
        g.play.beyond_point_of_no_return = true;
      // The warning rows are cleared whatever the answer. The flags set above make the stats and
      // the menu redraw.
      clear_rows_from(g, 4);
    } else if (g.play.is_valar) {
      hold_short(r);
    }
  }
  // This runs after the question, so a Y takes effect in the same call. From then on, every call
  // keeps both coordinates in the belt, so the character can never get back inside the boundary.
  if (g.play.beyond_point_of_no_return) {
    r.x = pull_into_belt(r.x);
    r.y = pull_into_belt(r.y);
  }
}

// The row index is the room. The columns follow the way values below (Forward, Back, Left, Right),
// so Left comes before Right even though the menu lists Right first.
const std::array<std::array<int, 4>, 65> wormhole_exits = {{
    {0, 0, 0, 0},  // no room 0
    {35, 22, 2, 0},   {2, 2, 0, 1},     {59, 34, 64, 0},  {54, 47, 0, 60},  {50, 62, 0, 56},  {19, 31, 25, 0},
    {0, 35, 41, 41},  {0, 46, 40, 23},  {24, 0, 29, 30},  {44, 57, 56, 0},  {0, 44, 39, 40},  {61, 41, 0, 42},
    {32, 0, 17, 18},  {57, 0, 63, 64},  {0, 33, 26, 34},  {48, 0, 54, 55},  {28, 23, 22, 13}, {63, 25, 13, 19},
    {34, 6, 18, 20},  {27, 26, 19, 21}, {15, 27, 20, 27}, {1, 28, 34, 17},  {17, 29, 8, 24},  {29, 9, 23, 25},
    {18, 30, 24, 6},  {20, 32, 27, 15}, {21, 20, 21, 26}, {22, 17, 46, 29}, {23, 24, 28, 9},  {25, 38, 9, 31},
    {6, 39, 30, 32},  {26, 13, 31, 33}, {15, 40, 32, 35}, {3, 19, 15, 22},  {7, 1, 33, 36},   {37, 37, 35, 37},
    {36, 36, 36, 38}, {30, 42, 37, 39}, {31, 43, 38, 11}, {33, 45, 11, 8},  {12, 48, 7, 7},   {38, 49, 12, 43},
    {39, 51, 42, 44}, {11, 10, 43, 45}, {40, 52, 44, 46}, {8, 53, 45, 28},  {4, 54, 51, 48},  {41, 16, 47, 49},
    {42, 55, 48, 50}, {62, 5, 49, 51},  {43, 56, 50, 47}, {45, 58, 53, 53}, {46, 59, 52, 52}, {47, 4, 55, 16},
    {49, 61, 16, 54}, {51, 63, 5, 10},  {10, 14, 59, 58}, {52, 64, 57, 59}, {53, 3, 58, 57},  {60, 60, 4, 61},
    {55, 12, 60, 62}, {5, 50, 61, 63},  {56, 18, 62, 14}, {58, 33, 14, 3},
}};

Next wormhole_prompt(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.cursor_to(0, 6);
  if (g.screen.redraw_menu) {
    draw_menu(g, {{"F", "orward  "}, {"B", "ack  "}, {"R", "ight  "}, {"L", "eft  "}, {"Q", "uit  "},
                  {"T", "alk  "}, {"P", "layers  "}, {"Y", "our Stats "}});
    d.clear_to_eol();
    g.screen.redraw_menu = false;
  }
  command_prompt(g, 7, 0);
  char key = d.get_key(" ", true);
  // A carriage return followed by the ANSI erase-to-end-of-line clears the echoed key from the
  // prompt row.
  d.send_string("\r\x1b[K");
  clear_message_rows(g);
  charge_cloak(g, r);
  // A record outside 1..64 is treated as room 1, so the table is never indexed out of range.
  int room = (r.wormhole >= 1 && r.wormhole <= 64) ? r.wormhole : 1;
  int way = -1;
  switch (key) {
    case 'F': way = 0; break;
    case 'B': way = 1; break;
    case 'L': way = 2; break;
    case 'R': way = 3; break;
    default: break;
  }
  if (way >= 0) {
    // Example: room 1 with Forward gives 35, while room 1 with Right gives 0, the way out.
    int next = wormhole_exits[static_cast<std::size_t>(room)][static_cast<std::size_t>(way)];
    if (next != 0) {
      r.wormhole = static_cast<std::int16_t>(next);
    } else {
      // Out beside the entrance the room belongs to.
      r.y = 1;
      // Even rooms come out east of the origin and odd rooms west, 400 per room number: room 4
      // leaves at x = 1600 and room 1 at x = -400.
      r.x = (room % 2 == 0 ? 1 : -1) * room * 400;
      r.wormhole = 0;
      g.play.record_changed = true;
      g.screen.redraw_menu = true;
    }
    // A step through the maze always counts as a full turn, whether it leads to a room or out.
    return Next::Turn;
  }
  switch (key) {
    case 'P': case 'Q': case 'Y': case '~': case 31: case 12: case 20:
      return display_command(g, r, key);
    case 'T':
      announce(g, r);
      return Next::Prompt;
    case 'D':
      use_powers(g, r, key);  // in wizard mode only, which the powers check
      return Next::Turn;
    case 'Z':
      // Outside wizard mode, Z falls through to the rest below. In wizard mode, the editor's
      // result chooses between a turn and a prompt only.
      if (g.call.wizard_mode) return edit_character(g, &r) ? Next::Turn : Next::Prompt;
      break;
    default:
      break;
  }
  // Any other key rests: energy recovers, and unless the character is cloaked, mana grows by level
  // / 5 (4 at level 23).
  rest_energy(r);
  if (r.status != kStatusCloaked) add_saturating(r.mana, r.level / 5);
  return Next::Turn;
}

}  // namespace tav

// The trading post: a menu of goods for gold, gems bought and sold, cheats
// warned once and then punished, and a merchant who now and then keeps the
// money. Quantities are read through the strict number input into 32 bits and
// multiplied by prices in 64 bits, so no purchase slips past the gold check
// through a wrap, and every delivery stops at its field's end.
#include "fortune/trading_post.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "character/levels.h"
#include "door/values.h"
#include "screens/screen_output.h"
#include "state/geometry.h"

namespace tav {
namespace {

// The goods by item number (row 0 unused).
enum Item : int { kMana = 1, kShields, kBooks, kEnchantments, kCharms, kQuicksilver, kBlessings, kGems };
constexpr int kItems = 8;

// What the merchant says of one kind of goods: the offer around its price,
// the question around the most the caller may ask for, and whether asking
// for more (or for a negative amount) buys that most instead of cheating.
struct Goods {
  const char* name;
  std::int64_t price;  // 0 for the goods priced by the gem value
  const char* offer_before;
  const char* offer_after;
  const char* question_before;
  bool limited;
};
constexpr std::array<Goods, kItems + 1> kGoods = {{
    {"", 0, "", "", "", false},
    {"Mana", 1, "Mana is one per ", " gold piece.\r\n", "How much do you want (", true},
    {"Energy Shields", 5, "Shields are ", " per +1.\r\n", "How many do you want (", false},
    {"Books", 200, "A book cost ", " gold pieces.\r\n", "How many do you want (", false},
    {"Weapon Enchantments", 500, "Weapon enchantments are ", " gold pieces per + 1.\r\n",
     "How many + do you want (", false},
    {"Charms", 1000, "A charm costs ", " gold pieces.\r\n", "How many do you want (", true},
    {"Quicksilver", 2500, "Quicksilver is ", " gold piece per +1.\r\n", "How many do you want (", true},
    {"Blessings", 0, "A blessing requires a ", " gold piece donation.\r\n", "", false},
    {"Gems", 0, "A gem costs ", " gp.\r\n", "How many do you want to buy (", false},
}};

// The most quicksilver a character can hold.
constexpr std::int64_t kMostQuicksilver = 99;
// A purchase is stolen when the percent roll falls below this.
constexpr double kTheftChance = 0.02;
// Brains a book gives in wizard mode; otherwise 20 plus R mod 8.
constexpr std::int64_t kWizardBookBrains = 28;

// The colours of the post's texts.
enum class Ink { Title, Key, Text, Goods, Label, Value, Question, Offer, Warning, Angry, Mad, Notice };

void ink(Door& d, Ink i) {
  switch (i) {
    case Ink::Title: d.set_attributes({0, 1, 32}); break;     // bright green
    case Ink::Key: d.set_attributes({0, 1, 33}); break;       // bright yellow
    case Ink::Text: d.set_attributes({0, 37}); break;         // white
    case Ink::Goods: d.set_attributes({0, 34}); break;        // blue
    case Ink::Label: d.set_attributes({0, 36}); break;        // cyan
    case Ink::Value: d.set_attributes({0, 1, 37}); break;     // bright white
    case Ink::Question: d.set_attributes({0, 30, 42}); break; // black on green
    case Ink::Offer: d.set_attributes({0, 1, 34}); break;     // bright blue
    case Ink::Warning: d.set_attributes({0, 1, 36}); break;   // bright cyan
    case Ink::Angry: d.set_attributes({0, 1, 31}); break;     // bright red
    case Ink::Mad: d.set_attributes({0, 5, 31}); break;       // blinking red
    case Ink::Notice: d.set_attributes({0, 1, 33}); break;    // bright yellow
  }
}

// How a pass of the visit ends.
enum class Flow { Stay, Over };

// The values on rows 1 to 3 as last printed.
struct Shown {
  std::optional<std::uint32_t> gold, gems, shield, sword, brains, mana;
  std::optional<std::uint16_t> level, charms;
  std::optional<std::int8_t> quicksilver;
  std::optional<bool> blessed;
};

// One visit.
struct Visit {
  Game& g;
  Door& d;
  CharacterRecord& r;
  std::array<std::int64_t, kItems + 1> price{};
  int offered = 1;           // items 1..offered are on sale
  bool gems_traded = true;   // false when the gem value is not a price
  bool warned = false;       // the caller has cheated once this visit
  Shown shown;
};

// The kinds of goods a post offers: ⌊√(|x| ÷ 100)⌋ + 1, at most all of them.
int goods_offered(std::int32_t x) {
  std::int64_t n = trunc64(std::sqrt(static_cast<double>(abs64(x)) / 100.0)) + 1;
  return static_cast<int>(std::min<std::int64_t>(n, kItems));
}

// Whether this merchant sells item k.
bool sells(const Visit& v, int k) {
  if (k < 1 || k > v.offered) return false;
  return v.gems_traded || (k != kBlessings && k != kGems);
}

// A value is printed where it stands when it differs from what is shown.
template <typename T>
void show(Visit& v, std::optional<T>& last, T now, int row, int column, const std::string& text) {
  if (last && *last == now) return;
  v.d.print_at(row, column, text);
  last = now;
}

void draw_values(Visit& v) {
  const CharacterRecord& r = v.r;
  Shown& s = v.shown;
  ink(v.d, Ink::Value);
  show(v, s.gold, r.gold, 1, 8, format_text("%9lu", static_cast<unsigned long>(r.gold)));
  show(v, s.gems, r.gems, 1, 26, format_text("%9lu", static_cast<unsigned long>(r.gems)));
  show(v, s.level, r.level, 1, 50, format_text("%6u", static_cast<unsigned>(r.level)));
  show(v, s.charms, r.charms, 1, 67, format_text("%6d", static_cast<int>(r.charms)));
  show(v, s.shield, r.shield, 2, 8, format_text("%9lu", static_cast<unsigned long>(r.shield)));
  show(v, s.sword, r.sword, 2, 26, format_text("%9lu", static_cast<unsigned long>(r.sword)));
  show(v, s.quicksilver, r.quicksilver, 2, 53, format_text("%3d", static_cast<int>(r.quicksilver)));
  show(v, s.blessed, r.blessed, 2, 67, r.blessed ? "True " : "False");
  show(v, s.brains, r.brains, 3, 8, format_text("%9lu", static_cast<unsigned long>(r.brains)));
  show(v, s.mana, r.mana, 3, 26, format_text("%9lu", static_cast<unsigned long>(r.mana)));
  v.d.set_attributes({0});
}

// The screen of the post: title, menu, goods and labels.
void draw_post(Visit& v) {
  Door& d = v.d;
  ink(d, Ink::Title);
  d.print_text("You are at a trading post.  All purchases must be made with gold.");
  d.cursor_to(0, 5);
  ink(d, Ink::Key);
  d.print_text("L");
  ink(d, Ink::Text);
  d.print_text("eave   ");
  ink(d, Ink::Key);
  d.print_text("S");
  ink(d, Ink::Text);
  d.print_text("ell Gems");
  d.cursor_to(0, 6);
  for (int i = 1; i <= v.offered; ++i) {
    if (!sells(v, i)) continue;
    ink(d, Ink::Key);
    d.print_text(format_text("%d ", i));
    ink(d, Ink::Goods);
    d.print_text(format_text("%-30.30s: %8lld\r\n", kGoods[i].name, static_cast<long long>(v.price[i])));
  }
  ink(d, Ink::Label);
  d.print_at(1, 0, "Gold:              Gems:             Level:               Charms:");
  d.print_at(2, 0, "Shield:            Sword:            Quicksilver:         Blessed:");
  d.print_at(3, 0, "Brains:            Mana:");
  d.set_attributes({0});
}

// A typed amount, truncated into 32 bits; nothing typed reads as 0.
std::int64_t read_amount(Visit& v) {
  bool entered = false;
  double typed = v.d.read_number(entered);
  return entered ? trunc32(typed) : 0;
}

// A cheat: warned the first time in a visit; the second time the merchant,
// a magic user, throws the character far away and leaves little energy.
Flow cheat(Visit& v) {
  Door& d = v.d;
  CharacterRecord& r = v.r;
  Rng& rng = v.g.rng;
  d.cursor_to(0, 16);
  d.clear_to_eol();  // a long answer may stand on this row
  if (!v.warned) {
    ink(d, Ink::Warning);
    d.print_text("Come on, merchants aren't stupid.  Stop cheating.");
    v.warned = true;
    d.more_prompt(22);
    return Flow::Stay;
  }
  const std::int64_t n = v.offered;
  ink(d, Ink::Angry);
  d.print_text("You had your chance.  This merchant happens to be\r\n");
  int r1 = rng.draw();
  int r2 = rng.draw();
  const char* pronoun = (r1 % 100) / 100.0 < 0.5 ? "him" : "her";
  std::int64_t level = (r2 % n) * 20 + 10 * n;
  d.print_text(format_text("a %lu level magic user, and you made %s ", static_cast<unsigned long>(level), pronoun));
  ink(d, Ink::Mad);
  d.print_text("mad!");
  add_saturating(r.x, (rng.draw_mod(500) - 250) * n);
  add_saturating(r.y, (rng.draw_mod(500) - 250) * n);
  r.energy = saturate<std::int32_t>(std::min<std::int64_t>(r.max_energy, 20 * n));
  r.sin += 1;
  d.more_prompt(22);
  new_screen(v.g);
  return Flow::Over;
}

// The theft draw of a paid purchase: true when the merchant keeps the money
// and pulls the character a tenth of the way toward the origin. Never in
// wizard mode.
bool stolen(Visit& v) {
  if (!(v.g.rng.percent_roll() < kTheftChance) || v.g.call.wizard_mode) return false;
  ink(v.d, Ink::Notice);
  v.d.print_at(17, 0, "The merchant stole your money!");
  v.r.x -= v.r.x / 10;
  v.r.y -= v.r.y / 10;
  v.d.more_prompt(22);
  new_screen(v.g);
  return true;
}

// Books give brains, 20 to 27 each (28 in wizard mode); reading too many at
// once for the character's level blows the mind instead.
void read_books(Visit& v, std::int64_t q) {
  CharacterRecord& r = v.r;
  const bool wizard = v.g.call.wizard_mode;
  double d = v.g.rng.percent_roll();
  if (d * static_cast<double>(q) > r.level / 10.0 && q != 1 && !wizard) {
    v.d.print_text("\r\n You blew your mind!!\r\n");
    r.brains /= 5;
    // The next pass clears these rows; let the caller read the news first.
    v.d.more_prompt(22);
    return;
  }
  std::int64_t each = wizard ? kWizardBookBrains : v.g.rng.draw_mod(8) + 20;
  add_saturating(r.brains, q * each);
}

void deliver(Visit& v, int k, std::int64_t q) {
  CharacterRecord& r = v.r;
  switch (k) {
    case kMana: add_saturating(r.mana, q); break;
    case kShields: add_saturating(r.shield, q); break;
    case kBooks: read_books(v, q); break;
    case kEnchantments: add_saturating(r.sword, q); break;
    case kCharms: add_saturating(r.charms, q); break;
    case kQuicksilver:
      r.quicksilver = saturate<std::int8_t>(std::min<std::int64_t>(r.quicksilver + q, kMostQuicksilver));
      break;
    case kGems: add_saturating(r.gems, q); break;
    default: break;
  }
}

// The most of item k the caller may ask for: what the gold pays for, and for
// mana, charms and quicksilver no more than the character can still hold.
std::int64_t most_of(const Visit& v, int k) {
  const CharacterRecord& r = v.r;
  std::int64_t affordable = v.price[k] > 0 ? std::int64_t{r.gold} / v.price[k] : 0;
  std::int64_t room = affordable;
  switch (k) {
    case kMana: room = 15 * std::int64_t{r.level} + 5000 - r.mana; break;
    case kCharms: room = std::int64_t{r.level} + 10 - r.charms; break;
    case kQuicksilver: room = kMostQuicksilver - r.quicksilver; break;
    default: break;
  }
  return std::max<std::int64_t>(0, std::min(affordable, room));
}

// A blessing for a donation of (level + 5) gems' worth; it uses up one of
// the Valkyrie's resurrections, even one not yet needed.
Flow bless(Visit& v) {
  Door& d = v.d;
  CharacterRecord& r = v.r;
  const std::int64_t price = v.price[kBlessings];
  ink(d, Ink::Offer);
  d.print_at(15, 0, kGoods[kBlessings].offer_before + std::to_string(price) + kGoods[kBlessings].offer_after);
  ink(d, Ink::Question);
  d.print_text("Still want one? ");
  d.set_attributes({0});
  if (d.get_key("NY", false) != 'Y') return Flow::Stay;
  if (price < 0 || std::int64_t{r.gold} < price) return cheat(v);
  r.gold -= static_cast<std::uint32_t>(price);
  if (stolen(v)) return Flow::Over;
  r.blessed = true;
  add_saturating(r.lives, -1);
  return Flow::Stay;
}

// Buying item k: the offer, the amount asked for, the price weighed against
// the gold, the theft draw (never for gems) and the delivery.
Flow buy(Visit& v, int k) {
  if (k == kBlessings) return bless(v);
  Door& d = v.d;
  CharacterRecord& r = v.r;
  const Goods& goods = kGoods[k];
  const std::int64_t price = v.price[k];
  const std::int64_t most = most_of(v, k);
  ink(d, Ink::Offer);
  d.print_at(15, 0, goods.offer_before + std::to_string(price) + goods.offer_after);
  ink(d, Ink::Question);
  d.print_text(goods.question_before + std::to_string(most) + " max)? ");
  d.set_attributes({0});
  std::int64_t q = read_amount(v);
  // Nothing asked for ends the purchase, except for gems, which go through
  // the price check with nothing to pay.
  if (q == 0 && k != kGems) return Flow::Stay;
  if (goods.limited && (q < 0 || q > most)) q = most;
  if (q < 0 || q * price > std::int64_t{r.gold}) return cheat(v);
  r.gold -= static_cast<std::uint32_t>(q * price);
  if (k != kGems && stolen(v)) return Flow::Over;
  deliver(v, k, q);
  return Flow::Stay;
}

// The merchant buys gems at the gem value; the gold stops at its field's end.
Flow sell_gems(Visit& v) {
  Door& d = v.d;
  CharacterRecord& r = v.r;
  if (!v.gems_traded) {
    ink(d, Ink::Notice);
    d.print_at(15, 0, "Sorry, this merchant doesn't buy gems.");
    d.more_prompt(22);
    return Flow::Stay;
  }
  const std::int64_t value = v.price[kGems];
  ink(d, Ink::Offer);
  d.print_at(15, 0, "A gem is worth " + std::to_string(value) + " gold pieces.\r\n");
  ink(d, Ink::Question);
  d.print_text(format_text("How many do you want to sell (%lu max)? ", static_cast<unsigned long>(r.gems)));
  d.set_attributes({0});
  std::int64_t q = read_amount(v);
  if (q == 0) return Flow::Stay;
  if (q < 0 || q > std::int64_t{r.gems}) return cheat(v);
  r.gems -= static_cast<std::uint32_t>(q);
  add_saturating(r.gold, q * value);
  return Flow::Stay;
}

// An item number, typed or chosen after "P"; a blank changes nothing.
Flow choose(Visit& v, char key) {
  Door& d = v.d;
  if (key < '1' || key > '8') return Flow::Stay;
  d.cursor_to(0, 15);
  d.clear_to_eol();
  int k = key - '0';
  if (!sells(v, k)) {
    ink(d, Ink::Notice);
    d.print_text(std::string("Sorry, this merchant doesn't have item ") + key + ".");
    d.more_prompt(22);
    return Flow::Stay;
  }
  return buy(v, k);
}

// Leaving: the character steps up to 25 away on each axis.
void leave(Visit& v) {
  add_saturating(v.r.x, -(v.g.rng.draw_mod(50) - 25));
  add_saturating(v.r.y, -(v.g.rng.draw_mod(50) - 25));
  new_screen(v.g);
}

// Logs once per call that the gem value is no price.
void report_gem_value(Game& g) {
  if (g.call.gem_value_logged) return;
  g.call.gem_value_logged = true;
  log_error(g, "ERROR - gem_value " + std::to_string(g.call.config.gem_value) +
                   " in TAVRECFG: the trading posts offer no blessings or gems");
}

}  // namespace

void trading_post(Game& g, CharacterRecord& r) {
  DoingScope doing(g.play, Doing::TradingPost);
  Visit v{g, g.door, r, {}, 1, true, false, {}};
  const std::int64_t gem_value = g.call.config.gem_value;
  for (int k = 1; k <= kItems; ++k) v.price[k] = kGoods[k].price;
  v.price[kBlessings] = (std::int64_t{r.level} + 5) * gem_value;
  v.price[kGems] = gem_value;
  v.gems_traded = gem_value > 0;
  if (!v.gems_traded) report_gem_value(g);
  g.screen.redraw_panel = true;
  new_screen(g);
  g.play.record_changed = true;
  v.offered = goods_offered(r.x);
  draw_post(v);

  Door& d = g.door;
  for (;;) {
    update_character(g, r);
    draw_values(v);
    clear_rows_from(g, 15);
    command_prompt(g, 15, 0);
    char key = d.get_key("LPS12345678", false);
    d.send_string("\r\x1b[K");
    Flow flow = Flow::Stay;
    switch (key) {
      case 'L':
        leave(v);
        return;
      case 'S':
        flow = sell_gems(v);
        break;
      case 'P':
        ink(d, Ink::Question);
        d.print_at(15, 0, "What would you like to buy? ");
        d.set_attributes({0});
        flow = choose(v, d.get_key(" 12345678", false));
        break;
      default:
        flow = choose(v, key);
        break;
    }
    if (flow == Flow::Over) return;
  }
}

}  // namespace tav

/*
 * Keeps an 80 x 24 grid of cells, a cursor and a pen up to date from the bytes sent to the caller.
 * `feed` runs a three-state parser (ground, escape, control sequence). It hands printable bytes to
 * `print` and finished sequences to `csi` and `sgr`. All of them share the cursor, the pending
 * wrap, the pen and the saved cursor. `repaint` and `repaint_over` turn the grid back into bytes:
 * rows through `row_bytes`, then `cursor_and_pen`, so the terminal ends with the same cursor,
 * saved cursor and attributes as the copy.
 */
#include "door/screen_copy.h"

#include <algorithm>

namespace tav {

namespace {

constexpr char kEsc = '\x1b';

// The SGR sequence that sets exactly this pen, from the reset state.
std::string pen_bytes(const ScreenCopy::Pen& p) {
  std::string s = "\x1b[0";
  if (p.bold) s += ";1";
  if (p.underline) s += ";4";
  if (p.blink) s += ";5";
  if (p.reverse) s += ";7";
  if (p.fg >= 0) s += ";3" + std::to_string(p.fg);
  if (p.bg >= 0) s += ";4" + std::to_string(p.bg);
  return s + "m";
}

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// An erased cell keeps the colours of the pen that erased it, nothing else.
ScreenCopy::Cell blank(const ScreenCopy::Pen& p) {
  ScreenCopy::Cell c;
  c.pen.fg = p.fg;
  c.pen.bg = p.bg;
  return c;
}

}  // namespace

void ScreenCopy::feed(char c) {
  const auto u = static_cast<unsigned char>(c);
  // One byte after ESC decides; the state goes back to Ground first, so a byte this switch does
  // not know simply ends the sequence.
  if (state_ == State::Escape) {
    state_ = State::Ground;
    switch (c) {
      case '[':
        state_ = State::Csi;
        params_.clear();
        private_ = false;
        return;
      case '7':
        saved_ = true, saved_row_ = row_, saved_column_ = column_, saved_pen_ = pen_;
        return;
      case '8':
        restore_cursor();
        return;
      case 'D': line_feed(); return;
      case 'E': column_ = 0, line_feed(); return;
      case 'M':
        wrap_pending_ = false;
        if (row_ > 0) {
          --row_;
        } else {
          // ESC M on the top row scrolls down: each row moves one lower, the bottom row is lost,
          // and the new top row is blanked with the pen's colours.
          for (int r = kRows - 1; r > 0; --r) cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r - 1)];
          cells_[0].fill(blank(pen_));
        }
        return;
      // ESC c resets everything: cells, cursor, pen, saved cursor and the hidden cursor.
      case 'c': *this = ScreenCopy{}; return;
      default: break;
    }
    // A second ESC falls through to the ground switch and starts a new escape sequence.
    if (c != kEsc) return;  // a sequence this copy does not need
  }
  // Control bytes below 0x20 inside a sequence fall through and act as in ground. Bytes 0x40 to
  // 0x7e end the sequence. '?' as the first byte marks it private, and 0x30 to 0x3f are kept as
  // parameters. Intermediate bytes 0x20 to 0x2f are dropped.
  if (state_ == State::Csi && u >= 0x20) {
    if (u >= 0x40 && u <= 0x7e) {
      state_ = State::Ground;
      csi(c);
    } else if (c == '?' && params_.empty()) {
      private_ = true;
    } else if (u >= 0x30 && u <= 0x3f) {
      params_ += c;
    }
    return;
  }
  switch (c) {
    case kEsc: state_ = State::Escape; return;
    case '\r': column_ = 0, wrap_pending_ = false; return;
    case '\n':
    case '\v':
    case '\f': line_feed(); return;
    case '\b':
      if (column_ > 0) --column_;
      wrap_pending_ = false;
      return;
    case '\t':
      // Tab stops every 8 columns: column 13 goes to 16, and column 77 would go to 80, so it is
      // held at 79.
      column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
      wrap_pending_ = false;
      return;
    default: break;
  }
  if (u < 0x20 || u == 0x7f) return;  // bell, NUL and the rest show nothing
  print(c);
}

void ScreenCopy::print(char c) {
  // A character in the last column leaves the cursor there, and only the next printable byte
  // wraps. So 80 characters followed by CR LF give no blank line.
  if (wrap_pending_) {
    column_ = 0;
    line_feed();
  }
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = Cell{c, pen_};
  if (column_ == kColumns - 1)
    wrap_pending_ = true;
  else
    ++column_;
}

void ScreenCopy::restore_cursor() {
  // Nothing saved restores the home position and plain attributes.
  row_ = saved_ ? saved_row_ : 0;
  column_ = saved_ ? saved_column_ : 0;
  pen_ = saved_ ? saved_pen_ : Pen{};
  wrap_pending_ = false;
}

void ScreenCopy::line_feed() {
  wrap_pending_ = false;
  if (row_ == kRows - 1)
    scroll_up();
  else
    ++row_;
}

void ScreenCopy::scroll_up() {
  for (int r = 0; r + 1 < kRows; ++r) cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r + 1)];
  cells_[kRows - 1].fill(blank(pen_));
}

// Skips n semicolons, then reads digits up to the first non-digit. From 10000 on no digit is
// added, so v stays below 100000. With "5;12", param(1, 1) is 12; with "5;" or "0;0" it is 1.
int ScreenCopy::param(std::size_t n, int otherwise) const {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    at = params_.find(';', at);
    if (at == std::string::npos) return otherwise;
    ++at;
  }
  int v = 0;
  bool any = false;
  for (; at < params_.size() && params_[at] >= '0' && params_[at] <= '9'; ++at) {
    if (v < 10000) v = v * 10 + (params_[at] - '0');
    any = true;
  }
  return any && v != 0 ? v : otherwise;
}

void ScreenCopy::csi(char final) {
  if (private_) {
    // Only the cursor's visibility matters here.
    if (params_ == "25" && (final == 'h' || final == 'l')) cursor_hidden_ = final == 'l';
    return;
  }
  // A missing or 0 count moves the cursor by one.
  const int n = param(0, 1);
  switch (final) {
    case 'H':
    case 'f':
      // ESC [H with no parameters is the top left corner. Values beyond the screen are held at its
      // edge: ESC [30;100H lands at row 23, column 79.
      row_ = std::clamp(param(0, 1) - 1, 0, kRows - 1);
      column_ = std::clamp(param(1, 1) - 1, 0, kColumns - 1);
      break;
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B': row_ = std::min(kRows - 1, row_ + n); break;
    case 'C': column_ = std::min(kColumns - 1, column_ + n); break;
    case 'D': column_ = std::max(0, column_ - n); break;
    case 'G': column_ = std::clamp(n - 1, 0, kColumns - 1); break;
    case 'd': row_ = std::clamp(n - 1, 0, kRows - 1); break;
    case 'J': erase_display(param(0, 0)); break;
    case 'K': erase_line(param(0, 0)); break;
    // Returns before the pending wrap is cleared, since attributes do not move the cursor.
    case 'm': sgr(); return;
    case 's': saved_ = true, saved_row_ = row_, saved_column_ = column_, saved_pen_ = pen_; break;
    case 'u': restore_cursor(); break;
    default: return;  // scrolling regions, modes and reports leave the picture alone
  }
  // Every cursor move, erase, save and restore above ends a pending wrap.
  wrap_pending_ = false;
}

void ScreenCopy::sgr() {
  std::size_t at = 0;
  // Each parameter in turn; an empty one reads as 0. "1;" sets bold, then the empty parameter
  // after the ';' resets the pen, since `at` may equal the size once. A code not listed changes
  // nothing.
  do {
    int v = 0;
    for (; at < params_.size() && params_[at] >= '0' && params_[at] <= '9'; ++at)
      if (v < 10000) v = v * 10 + (params_[at] - '0');
    if (v == 0) pen_ = Pen{};
    else if (v == 1) pen_.bold = true;
    else if (v == 4) pen_.underline = true;
    else if (v == 5) pen_.blink = true;
    else if (v == 7) pen_.reverse = true;
    else if (v == 22) pen_.bold = false;
    else if (v == 24) pen_.underline = false;
    else if (v == 25) pen_.blink = false;
    else if (v == 27) pen_.reverse = false;
    else if (v >= 30 && v <= 37) pen_.fg = static_cast<std::int8_t>(v - 30);
    else if (v == 39) pen_.fg = -1;
    else if (v >= 40 && v <= 47) pen_.bg = static_cast<std::int8_t>(v - 40);
    else if (v == 49) pen_.bg = -1;
    at = params_.find(';', at);
    if (at != std::string::npos) ++at;
  } while (at != std::string::npos && at <= params_.size());
}

void ScreenCopy::erase_line(int mode) {
  auto& line = cells_[static_cast<std::size_t>(row_)];
  // Mode 0 erases from the cursor to the end, 1 from the start through the cursor; any other mode
  // erases the whole line.
  const int from = mode == 0 ? column_ : 0;
  const int to = mode == 1 ? column_ : kColumns - 1;
  for (int c = from; c <= to && c < kColumns; ++c) line[static_cast<std::size_t>(c)] = blank(pen_);
}

void ScreenCopy::erase_display(int mode) {
  if (mode == 0 || mode == 1) {
    erase_line(mode);
    // Mode 0 also erases the rows below and mode 1 the rows above. On row 0, mode 1 has the empty
    // range 0 to −1.
    const int from = mode == 0 ? row_ + 1 : 0, to = mode == 0 ? kRows - 1 : row_ - 1;
    for (int r = from; r <= to; ++r) cells_[static_cast<std::size_t>(r)].fill(blank(pen_));
  } else if (mode == 2) {
    for (auto& line : cells_) line.fill(blank(pen_));
  }
}

std::string ScreenCopy::row_bytes(int row, bool& full) const {
  const auto& line = cells_[static_cast<std::size_t>(row)];
  int last = kColumns - 1;
  while (last >= 0 && line[static_cast<std::size_t>(last)] == Cell{}) --last;
  full = last == kColumns - 1;
  std::string out = move_to(row, 0);
  Pen current;
  bool pen_known = false;
  for (int c = 0; c <= last; ++c) {
    const Cell& cell = line[static_cast<std::size_t>(c)];
    // A pen sequence is written only where the pen changes. The first cell always gets one,
    // because the terminal's pen is not known.
    if (!pen_known || !(cell.pen == current)) {
      out += pen_bytes(cell.pen);
      current = cell.pen;
      pen_known = true;
    }
    out += cell.ch;
  }
  return out;
}

std::string ScreenCopy::cursor_and_pen() const {
  std::string out;
  // ESC 7 saves what ESC [ s saves on the terminals that know both.
  if (saved_) out += move_to(saved_row_, saved_column_) + pen_bytes(saved_pen_) + "\x1b" "7";
  if (wrap_pending_) {
    // Writing the last column again leaves the terminal waiting to wrap, as here.
    const Cell& last = at(row_, kColumns - 1);
    out += move_to(row_, kColumns - 1) + pen_bytes(last.pen) + last.ch;
  } else {
    out += move_to(row_, column_);
  }
  out += pen_bytes(pen_);
  return out;
}

std::string ScreenCopy::repaint() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    const auto& line = cells_[static_cast<std::size_t>(r)];
    // A row of default cells is skipped: the terminal was just cleared.
    if (std::all_of(line.begin(), line.end(), [](const Cell& c) { return c == Cell{}; })) continue;
    bool full = false;
    out += row_bytes(r, full);
  }
  out += cursor_and_pen();
  if (cursor_hidden_) out += "\x1b[?25l";
  return out;
}

std::string ScreenCopy::repaint_over(const ScreenCopy& shown) const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    // Rows equal to those shown are left as they are on the terminal.
    if (cells_[static_cast<std::size_t>(r)] == shown.cells_[static_cast<std::size_t>(r)]) continue;
    bool full = false;
    out += row_bytes(r, full);
    // The rest of the row as the reset pen erases it (a full row has no rest,
    // and erasing there would take its last character).
    if (!full) out += "\x1b[0m\x1b[K";
  }
  out += cursor_and_pen();
  if (cursor_hidden_ != shown.cursor_hidden_) out += cursor_hidden_ ? "\x1b[?25l" : "\x1b[?25h";
  return out;
}

}  // namespace tav

/*
 * Wraps a libvterm terminal and its screen layer: feed passes raw output in, and cell, row, dump
 * and find read back what it shows. screen_after_message replays output into a fresh screen up to
 * a chosen message, and occurrences counts matches in raw output.
 */
#include "support/vterm_screen.h"

extern "C" {
#include <vterm.h>
}

namespace tav::test {

VtermScreen::VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  // UTF-8 off: each byte is taken as one character.
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

Cell VtermScreen::cell(int r, int c) const {
  VTermScreenCell vc;
  VTermPos pos{r, c};
  vterm_screen_get_cell(screen_, pos, &vc);
  Cell out;
  // Only characters below 256 are kept, as one byte; others, and empty cells, leave text empty,
  // which row shows as a blank.
  if (vc.chars[0] != 0 && vc.chars[0] < 256) out.text = std::string(1, static_cast<char>(vc.chars[0]));
  // Only palette colours other than the default are recorded; any other colour leaves -1.
  if (VTERM_COLOR_IS_INDEXED(&vc.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&vc.fg)) out.fg = vc.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&vc.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&vc.bg)) out.bg = vc.bg.indexed.idx;
  out.bold = vc.attrs.bold;
  out.blink = vc.attrs.blink;
  return out;
}

std::string VtermScreen::row(int r) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) {
    Cell cl = cell(r, c);
    s += cl.text.empty() ? " " : cl.text;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int VtermScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtermScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string VtermScreen::dump() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) s += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "\n";
  return s;
}

int VtermScreen::find(int r, std::string_view text) const {
  auto at = row(r).find(text);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::unique_ptr<VtermScreen> screen_after_message(std::string_view out, std::string_view text, int nth, int rows) {
  std::size_t at = std::string_view::npos, from = 0;
  // Each search starts one past the previous match, so with nth 2 the second match may overlap the
  // first.
  for (int i = 0; i < nth; ++i, from = at + 1)
    if ((at = out.find(text, from)) == std::string_view::npos) return nullptr;
  // Output is cut at the first escape after the message, so the screen shows the message before a
  // later clear or cursor move; with no escape, all of the output.
  const std::size_t end = out.find('\x1b', at + text.size());
  auto s = std::make_unique<VtermScreen>(rows, 80);
  s->feed(out.substr(0, end == std::string_view::npos ? out.size() : end));
  return s;
}

int occurrences(std::string_view out, std::string_view text) {
  int n = 0;
  // Overlapping matches count: "aaa" occurs twice in "aaaa".
  for (std::size_t at = out.find(text); at != std::string_view::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

}  // namespace tav::test

// A copy of what the caller's screen shows: the game's output to the caller
// is fed through a small ANSI/VT100 interpreter of an 80 x 24 screen, so that
// a sysop console attaching in the middle of a call gets the picture as it
// stands, and a screen that the chat wrote over can be put back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

class ScreenCopy {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  // The look of a character: SGR attributes and colours (−1 the default colour).
  struct Pen {
    bool bold = false, underline = false, blink = false, reverse = false;
    std::int8_t fg = -1, bg = -1;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    char ch = ' ';
    Pen pen;
    bool operator==(const Cell&) const = default;
  };

  // One byte sent to the caller.
  void feed(char c);
  void feed(std::string_view bytes) {
    for (char c : bytes) feed(c);
  }

  // Bytes that paint this screen on a terminal that has just been cleared,
  // and leave its cursor, its saved cursor and its attributes as here.
  std::string repaint() const;
  // Bytes that turn a terminal showing `shown` into this screen: only the
  // rows that differ are written again.
  std::string repaint_over(const ScreenCopy& shown) const;

  const Cell& at(int row, int column) const { return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  enum class State { Ground, Escape, Csi };
  void print(char c);
  void line_feed();
  void restore_cursor();
  void scroll_up();
  void csi(char final);
  void sgr();
  void erase_line(int mode);
  void erase_display(int mode);
  // The n-th parameter of the sequence, `otherwise` when missing or 0.
  int param(std::size_t n, int otherwise) const;
  // Bytes that finish a repaint: saved cursor, cursor, attributes.
  std::string cursor_and_pen() const;
  // Bytes that write row `row` from its first column up to its last cell
  // that is not a plain blank; `full` tells whether that was the last column.
  std::string row_bytes(int row, bool& full) const;

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 0, column_ = 0;
  bool wrap_pending_ = false;  // the last column was written; the next character wraps
  Pen pen_;
  bool saved_ = false;
  int saved_row_ = 0, saved_column_ = 0;
  Pen saved_pen_;               // a saved cursor keeps its attributes too
  bool cursor_hidden_ = false;
  State state_ = State::Ground;
  std::string params_;          // the parameter bytes of a control sequence
  bool private_ = false;        // the sequence began with '?'
};

}  // namespace tav

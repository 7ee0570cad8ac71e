// A real terminal emulator (libvterm) for tests: feed it what the game sent
// and read the screen as a person sees it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace tav::test {

struct Cell {
  std::string text;   // the character ("" for an empty cell)
  int fg = -1;        // palette index 0..7 (bold may make it 8..15 on some terminals); −1 default
  int bg = -1;        // palette index, −1 default
  bool bold = false;
  bool blink = false;
};

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // A row's text with trailing blanks removed.
  std::string row(int r) const;
  Cell cell(int r, int c) const;
  // The cursor's row and column.
  int cursor_row() const;
  int cursor_col() const;
  // All rows, joined with line ends (for failure messages).
  std::string dump() const;
  // The column where `text` starts on row r, or −1.
  int find(int r, std::string_view text) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
};

// The screen a stream of output shows just after the nth message holding
// `text` was printed whole, up to the next control sequence (nullptr when
// it never was).
std::unique_ptr<VtermScreen> screen_after_message(std::string_view out, std::string_view text, int nth, int rows);
// How often `text` stands in the output.
int occurrences(std::string_view out, std::string_view text);

}  // namespace tav::test

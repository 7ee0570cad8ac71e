// The announcement line's reader: one stat per look while the file is the
// one held open; read again when it was replaced, changed or removed.
#include "door/watched_file.h"

#include <unistd.h>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

TEST(WatchedFile, SeesEveryWayTheFileChanges) {
  TempDir dir;
  const std::string path = dir / "MESS";
  WatchedFile watched;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> line;
  };
  const std::vector<Step> steps = {
      {"missing", [] {}, std::nullopt},
      {"created", [&] { write_bytes(path, "HELLO\r\n"); }, "HELLO"},
      {"unchanged", [] {}, "HELLO"},
      {"replaced by a rename", [&] { ASSERT_TRUE(replace_file(path, "BERT: HI", path + ".LCK")); }, "BERT: HI"},
      {"written in place", [&] { write_bytes(path, "A LONGER LINE\nSECOND"); }, "A LONGER LINE"},
      {"emptied", [&] { write_bytes(path, ""); }, ""},
      {"removed", [&] { unlink(path.c_str()); }, std::nullopt},
      {"back", [&] { ASSERT_TRUE(replace_file(path, "BACK", path + ".LCK")); }, "BACK"},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(watched.first_line(path, 99), s.line) << s.what;
  }
}

}  // namespace
}  // namespace tav::test

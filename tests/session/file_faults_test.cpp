// A disk that fails under a whole call: every open, lock, read and write of
// each data file the call uses is made to fail in turn (an I/O error, a full
// disk, a write cut short), and after each the files hold whole records, the
// character is as it was last saved, and the call either went on or ended in
// order with the error in the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "admin/login_records.h"
#include "door/file_faults.h"
#include "state/login_record.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

constexpr int kX = 10, kY = 20;
constexpr int kNever = 1'000'000'000;

// JOHN SMITH calls on node 1, enters THORIN, takes two steps north and quits.
struct Call {
  Call() {
    h.config.bbs_type = "GAP";
    h.config.bulletin_enabled = true;
    h.config.bulletin_path = "BULLETIN.TXT";
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    write_bytes(h.dir / "DOOR.SYS", door_sys());
    LoginRecord before = new_login_record("JOHN SMITH");
    before.last_date = "Mar  4 2026";
    LoginBytes lb = encode_login(before);
    write_bytes(h.data("PLAYERS"), std::string(lb.begin(), lb.end()));
    TimeDefinitions t;
    t.periods[0].call_minutes.fill(600);
    TimeDefinitionBytes tb = encode_time_definitions(t);
    write_bytes(h.data("TAVRTIME"), std::string(tb.begin(), tb.end()));
    write_bytes(h.data("MESS"), "The dragon sleeps.\r\n");
    CharacterRecord thorin = make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.x = kX;
    thorin.y = kY;
    thorin.energy = thorin.max_energy = 100;
    h.put_characters({thorin});
    h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r").keys("8").keys("8").keys("q").keys("y");
  }
  ~Call() { set_file_fault(std::nullopt); }

  int run() { return h.run({"1"}); }
  bool forced_out() const { return h.term.remote_out.find("forced to return you") != std::string::npos; }

  GameHarness h{ScriptedTerminal::Side::Remote};
  InDirectory here{h.dir.path()};
};

struct Outcome {
  std::vector<CharacterRecord> characters;
  std::string logins;
};

Outcome outcome(const Call& c) { return {c.h.characters(), read_bytes(c.h.data("PLAYERS"))}; }

const char* call_name(FileCall call) {
  switch (call) {
    case FileCall::Open: return "open";
    case FileCall::Lock: return "lock";
    case FileCall::Read: return "read";
    case FileCall::Write: return "write";
  }
  return "?";
}

TEST(FileFaults, EveryFailingCallOfACallLeavesWholeRecordsAndTheLastSave) {
  if (!file_faults_available()) GTEST_SKIP() << "a build without the fault seam";
  // The call without faults: where THORIN ends, and how many calls of each
  // kind it makes on each file.
  Outcome clean;
  int step = 0;
  {
    Call c;
    ASSERT_EQ(c.run(), 0);
    clean = outcome(c);
    ASSERT_EQ(clean.characters.size(), 1u);
    step = (clean.characters[0].y - kY) / 2;
    ASSERT_GT(step, 0) << c.h.error_log();
    ASSERT_EQ(c.h.error_log(), "");
  }
  const char* files[] = {"CHARACS", "PLAYERS", "MONSTERS", "TAVRTIME", "VOID", "MESS", "SCOREBD", "BULLETIN.TXT.tmp",
                         "BULLETIN.LCK"};
  const FileCall calls[] = {FileCall::Open, FileCall::Lock, FileCall::Read, FileCall::Write};
  std::map<std::pair<std::string, FileCall>, int> counts;
  for (const char* file : files)
    for (FileCall call : calls) {
      Call c;
      set_file_fault(FileFault{call, kNever, false, FileFault::Kind::Error, EIO, file});
      ASSERT_EQ(c.run(), 0);
      counts[{file, call}] = file_fault_calls();
    }
  // The table reaches every kind of call on the character file, and more
  // than one of its writes.
  for (FileCall call : calls) ASSERT_GT((counts[{"CHARACS", call}]), 0) << call_name(call);
  ASSERT_GT((counts[{"CHARACS", FileCall::Write}]), 1);

  struct Failure {
    const char* what;
    FileFault::Kind kind;
    int error;
    bool onwards;  // the disk stays broken
  };
  const Failure failures[] = {{"EIO", FileFault::Kind::Error, EIO, false},
                              {"ENOSPC", FileFault::Kind::Error, ENOSPC, false},
                              {"short", FileFault::Kind::ShortWrite, 0, false},
                              {"EIO from then on", FileFault::Kind::Error, EIO, true}};
  for (const auto& [key, count] : counts) {
    const auto& [file, call] = key;
    for (const Failure& failure : failures) {
      if (failure.kind == FileFault::Kind::ShortWrite && call != FileCall::Write) continue;
      for (int nth = 1; nth <= count; ++nth) {
        SCOPED_TRACE(file + " " + call_name(call) + " " + std::to_string(nth) + " " + failure.what);
        Call c;
        set_file_fault(FileFault{call, nth, failure.onwards, failure.kind, failure.error, file});
        EXPECT_EQ(c.run(), 0);
        set_file_fault(std::nullopt);
        const Outcome got = outcome(c);
        const std::string log = c.h.error_log();
        // Whole records, one THORIN, as one of his saves left him.
        EXPECT_EQ(read_bytes(c.h.data("CHARACS")).size() % CharacterRecord::kSize, 0u);
        EXPECT_EQ(got.logins.size() % LoginRecord::kSize, 0u);
        ASSERT_EQ(got.characters.size(), 1u) << log;
        const CharacterRecord& thorin = got.characters[0];
        EXPECT_EQ(thorin.name, "THORIN");
        EXPECT_EQ(thorin.password, "PW");
        EXPECT_EQ(thorin.level, 3);
        EXPECT_EQ(thorin.x, kX);
        EXPECT_TRUE(thorin.y == kY || thorin.y == kY + step || thorin.y == kY + 2 * step) << thorin.y;
        // Either the call went on as without the fault, or the log says why not.
        const bool as_clean = differences(thorin, clean.characters[0]).empty() && got.logins == clean.logins;
        if (!as_clean || c.forced_out()) {
          EXPECT_NE(log, "") << "nothing logged";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tav::test

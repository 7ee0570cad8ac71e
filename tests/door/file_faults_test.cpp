// The seam where tests make file calls fail: how a fault is written, and what
// each failing call does to a shared file's operations.
#include "door/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/shared_file.h"

namespace tav {
namespace {

TEST(FileFaultText, ReadsCallCountWhatAndFile) {
  struct Case {
    const char* text;
    FileCall call;
    int nth;
    bool onwards;
    FileFault::Kind kind;
    int error;
    const char* file;
  } cases[] = {
      {"write:7:ENOSPC", FileCall::Write, 7, false, FileFault::Kind::Error, ENOSPC, ""},
      {"read:1+:EIO:CHARACS", FileCall::Read, 1, true, FileFault::Kind::Error, EIO, "CHARACS"},
      {"open:3:EACCES", FileCall::Open, 3, false, FileFault::Kind::Error, EACCES, ""},
      {"lock:2:ENOLCK", FileCall::Lock, 2, false, FileFault::Kind::Error, ENOLCK, ""},
      {"write:2:short", FileCall::Write, 2, false, FileFault::Kind::ShortWrite, 0, ""},
      {"write:5:kill:PLAYERS", FileCall::Write, 5, false, FileFault::Kind::Kill, 0, "PLAYERS"},
      {"lock:1:stop", FileCall::Lock, 1, false, FileFault::Kind::Stop, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FileFault> f = parse_file_fault(c.text);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->call, c.call);
    EXPECT_EQ(f->nth, c.nth);
    EXPECT_EQ(f->onwards, c.onwards);
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_EQ(f->error, c.error);
    EXPECT_EQ(f->file, c.file);
  }
  // Only a write can be cut short; no call 0; only the errors a disk gives.
  for (const char* text : {"read:2:short", "write:0:EIO", "write:-1:EIO", "write:x:EIO", "write:1:EBADF",
                           "seek:1:EIO", "write:1", "write:1:EIO:CHARACS:more", ""})
    EXPECT_FALSE(parse_file_fault(text).has_value()) << text;
}

class FileFaultSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_faults_available()) GTEST_SKIP() << "a build without the fault seam";
    char pattern[] = "/tmp/tav_faults_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/RECORDS";
    std::ofstream(path_, std::ios::binary) << std::string(20, 'a');
    set_lock_wait_limit_ms(300);
  }
  void TearDown() override {
    set_file_fault(std::nullopt);
    set_lock_wait_limit_ms(0);
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, path_;
};

// Each failing call: what the operation that made it reports, and what the
// file holds afterwards (20 bytes 'a'; a write puts ten 'b' at 10, one
// record at the end at 20).
TEST_F(FileFaultSeam, EachFailingCallFailsItsOperationAndLeavesNoHalfRecord) {
  struct Case {
    const char* fault;
    int open_result;
    int read_error;
    int write_error;
    std::size_t written;
    std::string after;
  } cases[] = {
      // One open fails: the open tries again, as for any refusal.
      {"open:1:EIO", file_result::kOpen, 0, 0, 10, std::string(20, 'a') + std::string(10, 'b')},
      {"open:1+:EIO", file_result::kRefused, 0, 0, 0, std::string(20, 'a')},
      {"lock:2:ENOLCK", file_result::kOpen, file_result::kRefused, 0, 10,
       std::string(20, 'a') + std::string(10, 'b')},
      {"read:1:EIO", file_result::kOpen, file_result::kShortTransfer, 0, 10,
       std::string(20, 'a') + std::string(10, 'b')},
      {"write:1:ENOSPC", file_result::kOpen, 0, file_result::kShortTransfer, 0, std::string(20, 'a')},
      {"write:1:EIO", file_result::kOpen, 0, file_result::kShortTransfer, 0, std::string(20, 'a')},
      // Cut short at the end of the file: the half record is taken back.
      {"write:1:short", file_result::kOpen, 0, file_result::kShortTransfer, 0, std::string(20, 'a')},
      {"write:1:EIO:OTHER", file_result::kOpen, 0, 0, 10, std::string(20, 'a') + std::string(10, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(20, 'a');
    set_file_fault(parse_file_fault(c.fault));
    SharedFile f(path_);
    ASSERT_EQ(shared_open(f, 1, true, false), c.open_result);
    if (c.open_result != file_result::kOpen) {
      EXPECT_EQ(bytes(), c.after);
      continue;
    }
    char got[10];
    shared_pread(f, got, sizeof got, 0);
    EXPECT_EQ(f.last_error, c.read_error);
    const std::string record(10, 'b');
    EXPECT_EQ(shared_pwrite(f, record.data(), record.size(), 20), c.written);
    EXPECT_EQ(f.last_error, c.write_error);
    shared_close(f);
    EXPECT_EQ(bytes(), c.after);
  }
}

TEST_F(FileFaultSeam, AFaultFromNOnwardsStaysAndOnlyItsFileCounts) {
  set_file_fault(parse_file_fault("write:2+:ENOSPC:records"));
  SharedFile other(dir_ + "/OTHER");
  ASSERT_EQ(shared_open(other, 1, true, true), file_result::kOpen);
  SharedFile f(path_);
  ASSERT_EQ(shared_open(f, 1, true, false), file_result::kOpen);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shared_pwrite(other, "x", 1, i), 1u);
  EXPECT_EQ(shared_pwrite(f, "b", 1, 0), 1u);
  EXPECT_EQ(shared_pwrite(f, "b", 1, 1), 0u);
  EXPECT_EQ(shared_pwrite(f, "b", 1, 2), 0u);
  EXPECT_EQ(file_fault_calls(), 3);
  EXPECT_EQ(bytes(), "b" + std::string(19, 'a'));
}

}  // namespace
}  // namespace tav

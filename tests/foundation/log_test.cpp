#include "foundation/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory_stream.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// Installs a log stream over a captured console (a bank stream, so its lines end in
// CR LF like the file's) and a file in a temporary folder,
// and puts the previous standard stream back afterwards.
class LogFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InitLogModule();  // the module's own log stream must not replace ours later
    previous_ = StandardIOStream();
    console_ = TBankStream::Create(nullptr);
    SetStandardIOStream(console_);
  }
  void TearDown() override {
    SetLogMode(1);
    SetStandardIOStream(previous_);
    GCCollect();
  }
  Ref<TLogStream> Install(const std::string& file) { return TLogStream::Install(file); }
  std::string Console() {
    return std::string(reinterpret_cast<char*>(console_->Bank()->Buf()), size_t(console_->Size()));
  }

  test::TempDir dir_;
  Ref<TStream> previous_;
  Ref<TBankStream> console_;
};

TEST_F(LogFixture, LinesReachConsoleAndFileInOrderFlushedAtOnce) {
  std::string file = dir_.Write("game.log", "old run\r\n");
  Ref<TLogStream> log = Install(file);
  EXPECT_EQ(log->oldstream.get(), console_.get());
  EXPECT_EQ(dir_.Read("game.log"), "old run\r\n");  // untouched until the first line
  Print("first");
  // Read while the stream is still open: nothing waits in a buffer.
  EXPECT_EQ(dir_.Read("game.log"), "first\r\n");
  AppLog("second", 0);
  AppLog("careful", kLogWarning);
  EXPECT_EQ(dir_.Read("game.log"), "first\r\nsecond\r\nWarning: careful\r\n");
  EXPECT_EQ(Console(), "first\r\nsecond\r\nWarning: careful\r\n");
}

TEST_F(LogFixture, ErrorLevelPrintsThenRaisesTheSameLine) {
  Install(dir_ / "err.log");
  for (int flags : {2, 3}) {
    try {
      AppLog("broken", flags);
      FAIL() << "no error for flags " << flags;
    } catch (const EngineError& e) {
      std::string expected = flags == 3 ? "Error: Warning: broken" : "Error: broken";
      EXPECT_EQ(e.Message(), expected);
    }
  }
  EXPECT_EQ(dir_.Read("err.log"), "Error: broken\r\nError: Warning: broken\r\n");
}

TEST_F(LogFixture, ALogFileThatCannotBeCreatedLeavesTheConsoleAndIsNotRetried) {
  std::filesystem::create_directory(dir_.path() / "taken.log");
  Ref<TLogStream> log = Install(dir_ / "taken.log");
  Print("one");
  EXPECT_EQ(log->writestreamopenfailed, 1);
  std::filesystem::remove(dir_.path() / "taken.log");
  Print("two");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "taken.log"));
  EXPECT_EQ(Console(), "one\r\ntwo\r\n");
}

TEST_F(LogFixture, LogModeZeroDropsEveryLine) {
  Install(dir_ / "mode.log");
  SetLogMode(0);
  Print("hidden");
  SetLogMode(1);
  Print("shown");
  EXPECT_EQ(Console(), "shown\r\n");
  EXPECT_EQ(dir_.Read("mode.log"), "shown\r\n");
}

TEST_F(LogFixture, PasswordsInZipePathsNeverReachConsoleOrFile) {
  Install(dir_ / "pw.log");
  AppLog("Failed to load mesh \"zipe::data.pak::tree.gmf::hunter2\": Path not found.", kLogWarning);
  std::string expected = "Warning: Failed to load mesh \"zipe::data.pak::tree.gmf::***\": Path not found.\r\n";
  EXPECT_EQ(dir_.Read("pw.log"), expected);
  EXPECT_EQ(Console(), expected);
}

TEST(LogFileName, CutAtTheFirstDotAfterTheExtension) {
  EXPECT_EQ(LogFileNameFor("c:/games/game.exe"), "game.log");
  EXPECT_EQ(LogFileNameFor("/opt/my.game.exe"), "my.log");
  EXPECT_EQ(LogFileNameFor("/opt/app/gearhaven"), "gearhaven.log");
}

}  // namespace
}  // namespace gh

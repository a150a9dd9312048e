// Message boxes never block without dialogs: the text goes to standard error.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine_error.h"
#include "platform/input.h"
#include "platform/window.h"

namespace gh {
namespace {

TEST(MessageBox, WithoutDialogsTheTextGoesToStandardError) {
  setenv("GEARHAVEN_NO_DIALOGS", "1", 1);
  EXPECT_FALSE(DialogsEnabled());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Notify("first line\nsecond line", 1), 0);
  EXPECT_EQ(OpenURL("http://127.0.0.1/x"), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "first line\nsecond line\nOpen URL: http://127.0.0.1/x\n");
}

TEST(MessageBox, DialogsNeedADisplayAndNoSwitchTurningThemOff) {
  setenv("GEARHAVEN_NO_DIALOGS", "0", 1);
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(DialogsEnabled());
  setenv("DISPLAY", ":99", 1);  // only looked at, never opened here
  EXPECT_TRUE(DialogsEnabled());
  setenv("GEARHAVEN_NO_DIALOGS", "1", 1);
  EXPECT_FALSE(DialogsEnabled());
  if (display.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", display.c_str(), 1);
}

// Without a window nothing opens video: every window and input query answers 0.
TEST(WindowWithoutDisplay, QueriesAnswerZeroAndFlipStillRuns) {
  EXPECT_FALSE(GraphicsOpen());
  EXPECT_EQ(GraphicsWidth(), 0);
  EXPECT_EQ(KeyHit(27), 0);
  EXPECT_EQ(MouseX(), 0);
  EXPECT_EQ(AppTerminate(), 0);
  static int flips = 0;
  AddFlipHook([](void*) { ++flips; }, nullptr, 0);
  EXPECT_EQ(Flip(0), 0);
  EXPECT_EQ(flips, 1);
  EXPECT_EQ(Chr(65 + 256), "A");
  // A size no window can have is refused before video starts.
  EXPECT_THROW(Graphics(0, 768), ScriptError);
  EXPECT_THROW(Graphics(16385, 768), ScriptError);
  EXPECT_NE(GraphicsError(), "");
  EXPECT_FALSE(GraphicsOpen());
}

}  // namespace
}  // namespace gh

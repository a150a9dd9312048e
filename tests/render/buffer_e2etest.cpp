// Render-buffer commands in the running application: the back buffer has the window's
// size, and a Null buffer given to SetBuffer is a Lua error that leaves the current
// buffer as it was.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

TEST(BufferApp, BackBufferCommandsAndTheNullBufferError) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.WriteStart(R"(
    SetColorf(0.5, 0.5, 0.5, 1)
    ClearBuffer(3)
    Print("back buffer " .. BufferWidth(BackBuffer()) .. " x " .. BufferHeight(BackBuffer()))
    Print("current " .. tostring(CurrentBuffer() == BackBuffer()))
    local ok, message = pcall(SetBuffer, nil)
    Print("caught " .. tostring(not ok) .. ": " .. tostring(message))
    Print("still current " .. tostring(CurrentBuffer() == BackBuffer()))
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"back buffer 1360 x 768", "current true", "Error: Null buffer passed to SetBuffer().",
                               "caught true: Error: Null buffer passed to SetBuffer().", "still current true"}))
      << r;
}

}  // namespace
}  // namespace gh

// Render-buffer commands in the running application: the back buffer has the window's
// size, and a Null buffer given to SetBuffer ends the script as an engine error.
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
    SetBuffer(nil)
    Print("not reached")
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 255) << r;  // start.lua itself runs with no script call around it
  EXPECT_NE(r.err.find("Null buffer passed to SetBuffer()."), std::string::npos) << r;
  EXPECT_TRUE(r.LogHasInOrder({"back buffer 1360 x 768", "current true", "Error: Null buffer passed to SetBuffer()."}))
      << r;
  EXPECT_EQ(r.log.find("not reached"), std::string::npos) << r;
}

}  // namespace
}  // namespace gh

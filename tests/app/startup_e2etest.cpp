// The gearhaven executable, started for real in a temporary application folder.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

TEST(Startup, WithoutGLSL120TheProgramEndsWithTheErrorOnStandardError) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart("");
  // With these overrides Mesa reports no shading language version at all.
  AppResult r = app.Run(std::chrono::seconds(60),
                        {"MESA_GL_VERSION_OVERRIDE=2.0", "MESA_GLSL_VERSION_OVERRIDE=110"});
  const std::string error =
      "Error: GLSL 1.20 is not supported.  Please update your graphics drivers or replace your hardware.";
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_NE(r.err.find(error), std::string::npos) << r;
  EXPECT_TRUE(r.LogHasInOrder({"Vexmoor Engine 2.5", "GLSL Version: ", error})) << r;
}

}  // namespace
}  // namespace gh

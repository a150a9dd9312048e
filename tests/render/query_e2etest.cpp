// The renderer start-up without its occlusion-query shader: the program ends with the
// message before any script runs.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using std::chrono::seconds;

TEST(QueryShaderStartup, WithoutQueryVertTheStartupEndsWithItsMessage) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.Remove("Shaders/query.vert");
  app.Write("Scripts/start/a.lua", "Print('start folder must not run')");
  app.WriteStart("Print('must not run')");
  test::AppResult r = app.Run(seconds(60));
  const std::string error = "Error: Failed to load occlusion query shader.";
  EXPECT_EQ(r.exitCode, 255) << r;
  EXPECT_NE(r.err.find(error), std::string::npos) << r;
  EXPECT_TRUE(r.LogHasInOrder({"Conditional render supported: 0", error})) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
}

}  // namespace
}  // namespace gh

// Worlds in the running application: no world without the physics library, and bodies
// falling under scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

int CountLines(const AppResult& r, const std::string& line) {
  auto lines = r.LogLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(WorldApp, WithoutThePhysicsLibraryThereIsNoWorldAndTheProgramEndsInOrder) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  ASSERT_TRUE(app.Exists("libghphysics.so"));
  app.Remove("libghphysics.so");
  app.Write("Scripts/start/a.lua", "Print('start folder must not run')");
  app.WriteStart("Print('start.lua must not run')");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_FALSE(r.timedOut) << r;
  EXPECT_EQ(CountLines(r, "Warning: Failed to initialize Newton."), 1) << r;
  EXPECT_EQ(r.log.find("must not run"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("OpenAL"), std::string::npos) << r;
}

}  // namespace
}  // namespace gh

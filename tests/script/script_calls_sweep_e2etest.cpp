// Random sequences of script calls (script_calls.lua, support/script_calls.h): a few
// fixed seeds must run to their end, and a run's printed lines must replay it. Longer
// runs of many seeds are `make fuzz`'s (tests/fuzz/script_calls_main.cpp).
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/script_calls.h"

namespace gh {
namespace {

using test::ScriptCalls;

// Steps per seed: a few hundred calls of every kind, a few seconds each under the
// sanitizers.
constexpr int kSteps = 400;

class ScriptCallSeeds : public testing::TestWithParam<uint32_t> {};

TEST_P(ScriptCallSeeds, RunToTheirEnd) {
  GH_REQUIRE_DISPLAY();
  ScriptCalls r = test::RunScriptCalls(GetParam(), kSteps);
  EXPECT_FALSE(r.fault) << r.Describe() << r.err;
  EXPECT_GE(r.calls.size(), static_cast<size_t>(kSteps) * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Fixed, ScriptCallSeeds, testing::Values(1u, 2u, 3u, 4u));

// A seed draws the same lines every time, and its lines replay to the same lines; a
// replayed line that ends the program is a fault that names the seed and the line.
TEST(ScriptCalls, ReplayRunsTheSameLinesAndReportsTheirEnd) {
  GH_REQUIRE_DISPLAY();
  ScriptCalls first = test::RunScriptCalls(11, 60);
  ASSERT_FALSE(first.fault) << first.Describe() << first.err;
  ScriptCalls again = test::RunScriptCalls(11, 60);
  EXPECT_EQ(again.calls, first.calls);
  ScriptCalls replayed = test::ReplayScriptCalls(first.Replay(), 11);
  EXPECT_FALSE(replayed.fault) << replayed.Describe() << replayed.err;
  EXPECT_EQ(replayed.calls, first.calls);

  ScriptCalls ended = test::ReplayScriptCalls(first.Replay() + "ExitApp()\nPrint(1)\n", 11);
  EXPECT_TRUE(ended.fault);
  ASSERT_FALSE(ended.calls.empty());
  EXPECT_EQ(ended.calls.back(), "ExitApp()");
  EXPECT_NE(ended.Describe().find("seed 11"), std::string::npos) << ended.Describe();
  EXPECT_NE(ended.Describe().find(": ExitApp()"), std::string::npos) << ended.Describe();
}

}  // namespace
}  // namespace gh

// The corona's formulas: strength by distance, the radius between its two sizes, and
// the fade level's steps.
#include "render/corona.h"

#include <gtest/gtest.h>

namespace gh {
namespace {

TEST(CoronaFormulas, StrengthFadesOutBetweenTheViewDistances) {
  // Each row gives a distance, the near and far view distances and the strength expected; between
  // them strength falls linearly, so 90 gives (100 - 90) / (100 - 75) = 0.4 and 99 gives 1 / 25 =
  // 0.04.
  struct {
    // A far distance of zero or below turns fading off: full strength at any distance.
    float d, near, far, f;
  } cases[] = {
      {0, 75, 100, 1},
      {75, 75, 100, 1},
      {90, 75, 100, 0.4f},
      {99, 75, 100, 0.04f},
      {100, 75, 100, 0},
      {500, 75, 100, 0},
      {40, 75, 0, 1},
      {500, 75, -3, 1},
      // Equal distances: full strength up to them, none beyond (no 0 / 0).
      {60, 60, 60, 1},
      {60.5f, 60, 60, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CoronaDistanceFade(c.d, c.near, c.far), c.f, 1e-5f)
        << c.d << " between " << c.near << " and " << c.far;
}

TEST(CoronaFormulas, TheRadiusRunsFromTheFirstToTheSecondOverTheFarViewDistance) {
  struct {
    float d, r1, r2, radius;
  } cases[] = {{0, 2, 0, 2}, {50, 2, 0, 1}, {100, 2, 0, 0}, {0, 2, 2, 2}, {80, 2, 2, 2}, {25, 1, 3, 1.5f}};
  // With a far distance of 100 the radius moves linearly from the first radius to the second, so
  // at 25 it is 1 + (3 - 1) * 25 / 100 = 1.5.
  for (const auto& c : cases) EXPECT_NEAR(CoronaRadius(c.d, c.r1, c.r2, 100), c.radius, 1e-5f) << c.d;
  EXPECT_FLOAT_EQ(CoronaRadius(30, 1, 3, 0), 3) << "no far distance: the second radius";
}

TEST(CoronaFormulas, TheFadeReachesFullStrengthInSevenStepsAndStaysWithinZeroAndOne) {
  float level = 0;
  // Six fade-ins at AppSpeed 1 add 0.15 each and reach 0.9; a seventh would give 1.05, which is
  // held at 1.
  for (int render = 1; render <= 6; ++render) level = NextCoronaFade(level, true, 1);
  EXPECT_NEAR(level, 0.9f, 1e-5f);
  level = NextCoronaFade(level, true, 1);
  EXPECT_EQ(level, 1.0f);
  EXPECT_EQ(NextCoronaFade(level, true, 1), 1.0f);
  // Fading out at AppSpeed 2 takes 0.3 in one step: 1 - 0.3 = 0.7.
  EXPECT_NEAR(NextCoronaFade(level, false, 2), 0.7f, 1e-5f) << "AppSpeed scales the step";
  // 0.1 - 0.15 would go below zero and is held at 0.
  EXPECT_EQ(NextCoronaFade(0.1f, false, 1), 0.0f);
}

}  // namespace
}  // namespace gh

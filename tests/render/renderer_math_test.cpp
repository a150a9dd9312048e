// The framework renderer's arithmetic: the remainder that wraps animation frames, the
// caustics and water frames for any time and wave speed, the animated textures' file
// names and the post-filter variant's name.
#include "render/renderer_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gh {
namespace {

TEST(RendererMath, ModulateWrapsIntoTheDivisor) {
  EXPECT_FLOAT_EQ(Modulate(-1, 32), 31);
  EXPECT_FLOAT_EQ(Modulate(33, 32), 1);
  EXPECT_FLOAT_EQ(Modulate(32, 32), 0);
  EXPECT_FLOAT_EQ(Modulate(-32, 32), 0);
}

TEST(RendererMath, CausticsFramesAtTheEdgesOfTheLoop) {
  // t = AppTime / 100 x wave speed.
  AnimationStep s = CausticsStep(3150, 1);  // t 31.5
  EXPECT_EQ(s.frame, 31);
  EXPECT_EQ(s.previous, 30);
  EXPECT_NEAR(s.interpolation, 0.5f, 1e-5);
  s = CausticsStep(3220, 1);  // t 32.2
  EXPECT_EQ(s.frame, 0);
  EXPECT_EQ(s.previous, 31);
  EXPECT_NEAR(s.interpolation, 0.2f, 1e-4);
  // The water runs at half the rate: t = AppTime / 200 x wave speed.
  s = WaterStep(3150, 2);
  EXPECT_EQ(s.frame, 31);
  EXPECT_NEAR(s.interpolation, 0.5f, 1e-5);
}

TEST(RendererMath, AnyTimeAndSpeedGiveFramesInTheLoop) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float time, speed;
  } cases[] = {{1000, -1},  {-5, 1},  {1e30f, 1}, {1e9f, -3e8f}, {1000, inf},
               {1000, nan}, {inf, 0}, {0, 0},     {-1e-30f, 1},  {3199.9999f, 1}};
  for (const auto& c : cases) {
    for (const AnimationStep& s : {CausticsStep(c.time, c.speed), WaterStep(c.time, c.speed)}) {
      EXPECT_GE(s.frame, 0) << c.time << " " << c.speed;
      EXPECT_LT(s.frame, kAnimationFrames) << c.time << " " << c.speed;
      EXPECT_EQ(s.previous, (s.frame + 31) % 32);
      EXPECT_GE(s.interpolation, 0.0f);
      EXPECT_LT(s.interpolation, 1.0f);
    }
  }
  // Backwards: a negative speed runs the loop the other way round.
  const AnimationStep back = CausticsStep(50, -1);  // t -0.5
  EXPECT_EQ(back.frame, 31);
  EXPECT_NEAR(back.interpolation, 0.5f, 1e-5);
}

TEST(RendererMath, FileNames) {
  EXPECT_EQ(CausticsFrameFile(0), "abstract::caustics_000.dds");
  EXPECT_EQ(CausticsFrameFile(31), "abstract::caustics_031.dds");
  EXPECT_EQ(WaterFrameFile(7), "abstract::water02_07.dds");
  EXPECT_EQ(WaterFrameFile(12), "abstract::water02_12.dds");
  EXPECT_EQ(PostFilterFragmentFile(0, 0, 0, 0, 0), "abstract::postfilter.frag");
  EXPECT_EQ(PostFilterFragmentFile(0, 1, 0, 0, 1), "abstract::postfilter_bloom_hdr.frag");
  EXPECT_EQ(PostFilterFragmentFile(1, 1, 2, 1, 1), "abstract::postfilter_distancefog_bloom_ssao_caustics_hdr.frag");
}

}  // namespace
}  // namespace gh

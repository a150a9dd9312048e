// The world commands: creating worlds (and failing to without the audio library),
// the current world, and the settings that live outside any world.
#include "scene/world_commands.h"

#include <gtest/gtest.h>

#include "audio/audio_device.h"
#include "audio/openal_library.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "physics/physics_library.h"
#include "physics/world_creation.h"
#include "scene/world.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

TEST(CreateWorld, WithoutTheAudioLibraryThereIsNoWorldAndNoSecondTry) {
  Ref<TWorld> before = CreateWorld();
  ASSERT_TRUE(before) << "the libraries of this build load";

  SetOpenALLibraryName("libgearhaven-no-such-audio.so.1");
  StopOpenAL();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Ref<TWorld> failed = CreateWorld();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(failed);
  EXPECT_EQ(CurrentWorld(), before.get());
  EXPECT_NE(out.find("Warning: Failed to initialize OpenAL."), std::string::npos) << out;
  // The message box (dialogs are off in tests) shows its text on standard error.
  EXPECT_NE(err.find("OpenAL is not installed."), std::string::npos) << err;

  // The failure is remembered: with the right name back, nothing is tried again.
  SetOpenALLibraryName("libopenal.so.1");
  EXPECT_FALSE(CreateWorld());
  EXPECT_EQ(CurrentWorld(), before.get());

  StopOpenAL();
  EXPECT_TRUE(CreateWorld());
  currentworld = nullptr;
}

TEST(WorldCommands, ActOnTheCurrentWorldAndDoNothingWithoutOne) {
  Ref<TWorld> a = CreateWorld();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->gravity->Value(), (Vec3f{0, -9.81f, 0}));
  EXPECT_EQ(a->fluiddensity, 50);
  EXPECT_EQ(a->AmbientLight->Value(), (Vec3f{0.5f, 0.5f, 0.5f}));
  EXPECT_NE(a->newtonWorld, nullptr);

  struct Viscosity {
    float linear, angular, expectedAngular;
  };
  for (Viscosity v : {Viscosity{2, -1, 2}, {2, 0, 0}, {3, 0.5f, 0.5f}}) {
    SetFluidViscosity(v.linear, v.angular);
    EXPECT_EQ(a->fluidLinearViscosity, v.linear);
    EXPECT_EQ(a->fluidAngularViscosity, v.expectedAngular);
  }
  Ref<TVec3> g = New<TVec3>(Vec3f{0, -1, 0});
  SetWorldGravity(g.get());
  g->y = -5;  // the world keeps a copy
  EXPECT_EQ(a->gravity->y, -1);
  SetFluidDensity(7);
  PausePhysics(1);
  EXPECT_EQ(a->fluiddensity, 7);
  EXPECT_EQ(PhysicsPaused(), 1);

  // A world that is not current is freed without changing the current one.
  Ref<TWorld> b = CreateWorld();
  FreeWorld(a.get());
  EXPECT_EQ(CurrentWorld(), b.get());
  SetWorld(a.get());
  EXPECT_EQ(CurrentWorld(), a.get());
  FreeWorld(a.get());
  EXPECT_EQ(CurrentWorld(), nullptr);

  // No current world: the commands do nothing and read zero.
  EXPECT_EQ(UpdateWorld(1), 0);
  EXPECT_EQ(ClearWorld(), 0);
  EXPECT_EQ(RenderWorld(0), 0);
  EXPECT_EQ(PhysicsPaused(), 0);
  EXPECT_EQ(SetFluidViscosity(1, 1), 0);
  EXPECT_EQ(ResetPhysics(), 0);
  SetWorld(nullptr);
  EXPECT_EQ(CurrentWorld(), nullptr);
  b->Free();
}

TEST(WorldCommands, TrisRenderedReadsAndResetsItsCounter) {
  trisrendered = 10;
  shadowtrisrendered = 7;
  EXPECT_EQ(TrisRendered(2), 0);
  EXPECT_EQ(TrisRendered(0), 3);
  EXPECT_EQ(TrisRendered(0), 0);
  EXPECT_EQ(shadowtrisrendered, 7);
  EXPECT_EQ(TrisRendered(1), 2);
  EXPECT_EQ(TrisRendered(1), 0);
}

}  // namespace
}  // namespace gh

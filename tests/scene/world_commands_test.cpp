// The world commands: creating worlds (and failing to without the audio library),
// the current world, and the settings that live outside any world.
#include <gtest/gtest.h>

#include "audio/openal_library.h"
#include "foundation/engine_globals.h"
#include "physics/physics_library.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

TEST(CreateWorld, WithoutTheAudioLibraryThereIsNoWorldAndNoSecondTry) {
  Ref<TWorld> before = CreateWorld();
  ASSERT_TRUE(before) << "the libraries of this build load";

  SetOpenALLibraryName("libgearhaven-no-such-audio.so.1");
  ForgetOpenALLoad();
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

  ForgetOpenALLoad();
  EXPECT_TRUE(CreateWorld());
  currentworld = nullptr;
}

}  // namespace
}  // namespace gh

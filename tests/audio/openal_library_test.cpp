// The audio library's binding and the device: a missing library is tried once, a
// library without some entry points binds and fails only where one is called, and the
// device opens lazily, closes with StopOpenAL and opens again on the next use.
#include "audio/openal_library.h"

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "tests/audio/audio_fixture.h"

namespace gh {
namespace {

using test::AudioTest;

// Each test leaves the real library bound, as the other tests need it.
class AudioLibrary : public AudioTest {
protected:
  void TearDown() override {
    SetOpenALLibraryName("libopenal.so.1");
    StopOpenAL();
    AudioTest::TearDown();
  }
};

TEST_F(AudioLibrary, AMissingLibraryIsTriedOnceAndTheDeviceCannotOpen) {
  StopOpenAL();
  SetOpenALLibraryName("libgearhaven-no-such-audio.so.1");
  const int before = OpenALLoadAttempts();
  EXPECT_EQ(LoadOpenAL(), nullptr);
  EXPECT_EQ(LoadOpenAL(), nullptr);
  EXPECT_EQ(OpenALLoadAttempts(), before + 1);
  try {
    InitAudioDevice();
    ADD_FAILURE() << "no runtime error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Failed to initialize OpenAL.");
  }
  EXPECT_FALSE(AudioContextOpen());
  // Unbound entry points raise the runtime error instead of crashing.
  EXPECT_THROW(alGetError(), EngineError);

  // StopOpenAL forgets the failure: the next load tries again.
  SetOpenALLibraryName("libopenal.so.1");
  StopOpenAL();
  EXPECT_NE(LoadOpenAL(), nullptr);
  EXPECT_EQ(OpenALLoadAttempts(), before + 2);
}

TEST_F(AudioLibrary, ALibraryWithoutCaptureFunctionsBindsAndFailsOnlyWhereCalled) {
  StopOpenAL();
  SetOpenALLibraryName(GH_OPENAL_STUB);
  ASSERT_NE(LoadOpenAL(), nullptr);
  EXPECT_NE(alcOpenDevice(nullptr), nullptr);  // the stand-in's own function
  try {
    alcCaptureStart(nullptr);
    ADD_FAILURE() << "no runtime error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), kUninitializedFunction);
  }
  EXPECT_THROW(alcCaptureSamples(nullptr, nullptr, 0), EngineError);
}

TEST_F(AudioLibrary, TheDeviceOpensOnFirstUseAndAgainAfterStopOpenAL) {
  StopOpenAL();
  StopOpenAL();  // nothing open: only the library state is reset
  EXPECT_FALSE(AudioContextOpen());
  EXPECT_EQ(OpenALLoaded(), 0);
  const int generation = AudioDeviceGeneration();

  Ref<TSound> sound = Tone(440, 0.1);  // a sound not in the cache opens the device
  EXPECT_TRUE(AudioContextOpen());
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
  EXPECT_EQ(AudioDeviceGeneration(), generation + 1);
  ALfloat position[3] = {1, 1, 1};
  alGetListenerfv(AL_POSITION, position);
  EXPECT_EQ(position[0] + position[1] + position[2], 0);

  StopOpenAL();
  EXPECT_FALSE(AudioContextOpen());
  Ref<TSource> source = CreateSource(sound.get(), 0);  // reopens
  EXPECT_TRUE(AudioContextOpen());
  EXPECT_EQ(AudioDeviceGeneration(), generation + 2);
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
  EXPECT_NE(source->id, 0u);
}

}  // namespace
}  // namespace gh

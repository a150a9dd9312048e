// Reverb: the preset table, and the effect slot on a device with and without the
// effect extension.
#include "audio/reverb.h"

#include <gtest/gtest.h>

#include "tests/audio/audio_fixture.h"

namespace gh {
namespace {

using test::AudioTest;
using test::Loopback;

TEST(ReverbPresets, ClassicEnvironmentsFirstThenTheRest) {
  const auto& presets = ReverbPresets();
  ASSERT_EQ(presets.size(), 113u);
  for (int i = 0; i < 113; ++i) EXPECT_EQ(presets[size_t(i)]->ulEnvironment, i < 26 ? i : 26) << i;
  // Converted back to the classic units: generic has a -1000 mB room, about a 2.5 m
  // size at full density and -5 mB of air absorption per metre.
  const EAXREVERBPROPERTIES& generic = *presets[0];
  EXPECT_EQ(generic.lRoom, -1000);
  EXPECT_NEAR(generic.flEnvironmentSize, 2.52, 0.01);
  EXPECT_NEAR(generic.flAirAbsorptionHF, -5, 0.5);
  EXPECT_NEAR(generic.flDecayTime, 1.49, 1e-6);
  EXPECT_EQ(generic.ulFlags, 0x20);
  EXPECT_TRUE(ClassForName("EAXREVERBPROPERTIES"));
  EXPECT_TRUE(ClassForName("EFXLOWPASSFILTER"));
  // Create takes the 28 values in field order.
  Ref<EAXREVERBPROPERTIES> r = EAXREVERBPROPERTIES::Create(3, 1.5f, 0.5f, -100, -200, -300, 2, 0.5f, 1, -400, 0.1f, 1,
                                                           2, 3, -500, 0.2f, 4, 5, 6, 0.25f, 0.1f, 0.3f, 0.2f, -5,
                                                           5000, 250, 0.5f, 7);
  EXPECT_EQ(r->lRoomLF, -300);
  EXPECT_EQ(r->vReflectionsPan[2], 3);
  EXPECT_EQ(r->vReverbPan[0], 4);
  EXPECT_EQ(r->flRoomRolloffFactor, 0.5f);
  EXPECT_EQ(r->ulFlags, 7);
}

TEST_F(AudioTest, SetReverbMakesTheSlotAndEffectZeroDeletesIt) {
  EXPECT_EQ(HasEFX(), 1);  // every loopback device has the extension
  EXPECT_EQ(ReverbEnabled(), 0);
  LoadEFX();
  const ALuint hall = ReverbEnvironmentEffect(7);
  ASSERT_NE(hall, 0u);
  EXPECT_TRUE(alIsEffect(hall));
  ALint type = 0;
  alGetEffecti(hall, AL_EFFECT_TYPE, &type);
  EXPECT_EQ(type, AL_EFFECT_EAXREVERB);

  SetReverb(hall, 0.5f);
  EXPECT_EQ(ReverbEnabled(), 1);
  const ALuint slot = ReverbEffectSlot();
  ASSERT_NE(slot, 0u);
  EXPECT_TRUE(alIsAuxiliaryEffectSlot(slot));
  ALfloat gain = 0;
  alGetAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, &gain);
  EXPECT_EQ(gain, 0.5f);

  SetReverb(0, 0.5f);
  EXPECT_EQ(ReverbEnabled(), 0);
  EXPECT_EQ(ReverbEffectSlot(), 0u);
  EXPECT_FALSE(alIsAuxiliaryEffectSlot(slot));

  // The effect state belongs to the device: a new one starts with nothing.
  StopOpenAL();
  EXPECT_EQ(ReverbEnvironmentEffect(7), 0u);
}

TEST_F(AudioTest, WithoutTheExtensionReverbStaysOff) {
  StopOpenAL();
  Loopback::HideEFX() = true;
  EXPECT_EQ(HasEFX(), 0);
  SetReverb(1, 1.0f);
  LoadEFX();
  EXPECT_EQ(ReverbEnabled(), 0);
  EXPECT_EQ(ReverbEffectSlot(), 0u);
  EXPECT_EQ(ReverbEnvironmentEffect(0), 0u);
}

}  // namespace
}  // namespace gh

// What is heard, read from the loopback device's samples: gain, volume, pitch, range
// and side, the listener following its entity, and sources riding theirs.
#include <gtest/gtest.h>

#include "scene/listener.h"
#include "scene/pivot.h"
#include "tests/audio/audio_fixture.h"

namespace gh {
namespace {

using test::Rendered;
using test::RenderSeconds;

// Levels of both channels after the library's gain ramps have settled.
struct Levels {
  double left, right;
};

Levels Hear() {
  RenderSeconds(0.02);
  const Rendered r = RenderSeconds(0.1);
  return {r.Rms(0), r.Rms(1)};
}

class SoundLevels : public test::AudioTest {
protected:
  void SetUp() override {
    test::AudioTest::SetUp();
    sound = Tone(441, 0.5);
    ASSERT_TRUE(sound);
  }
  // A looping source at full volume, positioned when given a place.
  Ref<TSource> Looping(const float* at = nullptr, float range = 0) {
    Ref<TSource> s = PlaySound(sound.get(), kSoundLoop);
    if (range > 0) s->SetRange(range);
    if (at) s->SetPosition(at);
    return s;
  }
  Ref<TSound> sound;
};

TEST_F(SoundLevels, AnUnplacedSourceIsCentredAtFullGainWhereverTheListenerIs) {
  Ref<TSource> s = Looping();
  const Levels centred = Hear();
  EXPECT_GT(centred.left, 0.15);
  EXPECT_NEAR(centred.left, centred.right, 0.01);

  Mat4f far = Mat4f::Identity();
  far.tx = 100;
  far.ty = -40;
  far.ix = 0, far.iy = 1, far.jx = -1, far.jy = 0;  // turned a quarter
  SetListenerMatrix(far);
  const Levels moved = Hear();
  EXPECT_NEAR(moved.left, centred.left, 0.01);
  EXPECT_NEAR(moved.right, centred.right, 0.01);

  s->SetVolume(0.25f);
  const Levels quarter = Hear();
  EXPECT_NEAR(quarter.left / centred.left, 0.25, 0.02);
  EXPECT_NEAR(quarter.right / centred.right, 0.25, 0.02);
}

TEST_F(SoundLevels, PitchTwoIsAnOctaveUp) {
  Ref<TSource> s = Looping();
  EXPECT_NEAR(RenderSeconds(0.2).Frequency(0), 441, 5);
  s->SetPitch(2);
  RenderSeconds(0.02);
  EXPECT_NEAR(RenderSeconds(0.2).Frequency(0), 882, 10);
}

TEST_F(SoundLevels, HalfTheRangeAwayIsHalfGainOnThatSideAndPastItSilence) {
  const float right[3] = {5, 0, 0};
  Ref<TSource> s = Looping(right, 1e6f);  // practically no fall-off
  const Levels full = Hear();
  EXPECT_LT(full.left, full.right * 0.05);

  s->SetRange(10);
  const Levels half = Hear();
  EXPECT_NEAR(half.right / full.right, 0.5, 0.03);
  EXPECT_LT(half.left, half.right * 0.05);

  const float past[3] = {15, 0, 0};
  s->SetPosition(past);
  const Levels none = Hear();
  EXPECT_LT(none.left + none.right, 0.001);

  // Without a position it follows the listener again, at full gain.
  s->SetPosition(nullptr);
  const Levels back = Hear();
  EXPECT_GT(back.left, 0.15);
  EXPECT_NEAR(back.left, back.right, 0.01);
}

struct ListenerState {
  float position[3], orientation[6];
};

ListenerState AudioListener() {
  ListenerState s{};
  alGetListenerfv(AL_POSITION, s.position);
  alGetListenerfv(AL_ORIENTATION, s.orientation);
  return s;
}

TEST_F(SoundLevels, AListenerUnderAPivotFollowsItsMovesAndTurnsInTheSameUpdate) {
  Ref<TPivot> head = CreatePivot(nullptr);
  Ref<TListener> ears = CreateListener(head.get());
  ListenerState l = AudioListener();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l.position[i], 0);
  const float identity[6] = {0, 1, 0, 0, 0, 1};  // at +y, up +z
  for (int i = 0; i < 6; ++i) EXPECT_EQ(l.orientation[i], identity[i]) << i;

  const float right[3] = {5, 0, 0};
  Ref<TSource> s = Looping(right, 1e6f);
  Levels heard = Hear();
  EXPECT_GT(heard.right, heard.left * 20);

  head->SetPositionf(1, 2, 3, 1);
  l = AudioListener();
  EXPECT_EQ(l.position[0], 1);
  EXPECT_EQ(l.position[1], 2);
  EXPECT_EQ(l.position[2], 3);

  // Rolled half a turn about its forward axis, the listener's right is the world's left.
  head->SetPositionf(0, 0, 0, 1);
  head->SetRotationf(0, 180, 0, 1);
  l = AudioListener();
  const Mat4f m = ears->Matrix();
  const float turned[6] = {m.jx, m.jy, m.jz, m.kx, m.ky, m.kz};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(l.orientation[i], turned[i], 1e-6) << i;
  heard = Hear();
  EXPECT_GT(heard.left, heard.right * 20);
}

TEST_F(SoundLevels, AHiddenListenerIsNotFollowedUntilShownAgain) {
  Ref<TListener> ears = CreateListener(nullptr);
  EXPECT_EQ(ActiveListener(), ears.get());
  ears->SetPositionf(1, 0, 0, 1);
  ears->Hide();
  EXPECT_EQ(ActiveListener(), nullptr);
  ears->SetPositionf(7, 0, 0, 1);
  EXPECT_EQ(AudioListener().position[0], 1);  // where it was
  ears->Show();
  EXPECT_EQ(ActiveListener(), ears.get());
  EXPECT_EQ(AudioListener().position[0], 7);  // where it is now

  // Hiding one of two gives the library the other one's place.
  Ref<TListener> other = CreateListener(nullptr);
  other->SetPositionf(-3, 0, 0, 1);
  EXPECT_EQ(AudioListener().position[0], -3);
  other->Hide();
  EXPECT_EQ(AudioListener().position[0], 7);
  EXPECT_EQ(ActiveListener(), ears.get());
  ears->Free();
  EXPECT_EQ(ActiveListener(), nullptr);
  EXPECT_EQ(world->listeners->Count(), 1);
  EXPECT_EQ(AudioListener().position[0], 7);  // the last place it was given
}

TEST_F(SoundLevels, SourcesRideTheirEntityAndStopWithItsFree) {
  Ref<TPivot> cart = CreatePivot(nullptr);
  cart->SetPositionf(5, 0, 0, 1);
  Ref<TSource> s = cart->EmitSound(sound.get(), 10, 1, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetState(), 1);
  Levels heard = Hear();
  EXPECT_GT(heard.right, 0.1);
  EXPECT_LT(heard.left, heard.right * 0.05);

  cart->SetPositionf(-5, 0, 0, 1);
  heard = Hear();
  EXPECT_GT(heard.left, 0.1);
  EXPECT_LT(heard.right, heard.left * 0.05);

  cart->Free();
  EXPECT_EQ(s->GetState(), 0);
  heard = Hear();
  EXPECT_LT(heard.left + heard.right, 0.001);
}

}  // namespace
}  // namespace gh

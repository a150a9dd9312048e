#pragma once
// Sounds and the sources that play them, as far as entities use them: a sound cues a
// new source, and an entity keeps the sources it started until they stop. Without the
// audio library a source does nothing and reports the state 4116, which entities treat
// as still playing. The audio subsystem completes these classes.
#include "platform/object.h"

namespace gh {

class TSource : public Object {
  GH_OBJECT(TSource, Object)

public:
  // Reported by GetState while the audio library is not loaded.
  static constexpr int kStateNoLibrary = 4116;

  virtual int SetVolume(float volume);
  virtual int SetRange(float range);
  // Places the source at the world point given as three floats.
  virtual int SetPosition(const float* position);
  virtual int Play();
  virtual int Stop();
  // 1 playing, 2 paused, 0 stopped or initial.
  virtual int GetState();
};

class TSound : public Object {
  GH_OBJECT(TSound, Object)

public:
  // A new source for the sound, not yet playing; Null when none can be made.
  virtual Ref<TSource> Cue(int flag);
};

}  // namespace gh

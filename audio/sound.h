#pragma once
// Sounds and the sources that play them.
//
// A TSoundReference holds the audio library's buffer of one file and is shared through
// the sound cache (keyed by the resolved path); a TSound is a handle on it that scripts
// keep. A TSource is one library source playing a sound's buffer: it can be placed,
// given a range, volume, pitch and looping, paused and resumed.
//
// A source dropped while it is still audible is parked: its library source plays on
// and is deleted by CollectGarbage (run at the start of every world update and of every
// new source) once the library reports it stopped. A looping source never stops, so it
// stays parked until StopOpenAL.
//
// Without an open device every operation does nothing and GetState gives 0. Buffer and
// source names die with the device that made them: after StopOpenAL a cached sound
// uploads its file again when it is next used, and old sources do nothing.
#include <AL/al.h>

#include <string>

#include "platform/object.h"

namespace gh {

class TAudioSample;
class TSource;
class TSound;

class TSoundReference : public Object {
  GH_OBJECT(TSoundReference, Object)

public:
  TSoundReference();
  // Prints "Deleting sound "<name>"." and deletes the buffer of a live device.
  ~TSoundReference() override;

  std::string name;        // the resolved path; the key in the sound cache
  ALuint Buffer = 0;       // the library's buffer (0 without a device)
  int refcount = 0;        // TSound handles made by Instance and not yet destroyed
  int countsources = 0;    // library sources using the buffer
  int lastsourcetime = 0;  // AppTime when the last source was made for it, truncated to the int range
  int lastsourcetimerandomoffset = 0;

  // Leaves the sound cache when the cache maps the name to this reference.
  virtual int Free();
  // A new handle; refcount + 1.
  virtual Ref<TSound> Instance();
  // Reads the file at path (already resolved) and enters a new reference in the cache
  // under it; Null when no reader takes the file (why then says what was wrong).
  static Ref<TSoundReference> Load(const std::string& path, std::string* why = nullptr);

  // The buffer of the open device, uploaded again from the file after a device change;
  // 0 without a device.
  ALuint CurrentBuffer();

private:
  // Fills the buffer of the open device with the sample.
  void Upload(const TAudioSample& sample);
  int generation_ = 0;  // the device generation that made Buffer
};

class TSound : public Object {
  GH_OBJECT(TSound, Object)

public:
  // The reference loses a handle; at none left it leaves the sound cache.
  ~TSound() override;

  Ref<TSoundReference> reference;  // Null for a handle made by scripts' NewTSound

  // The library sources using the sound (0 without a reference).
  virtual int ActiveSources();
  // Cue(flags), then Play on the new source.
  virtual Ref<TSource> Play(int flags);
  virtual int GetLastSourceTime();
  // A new source for the sound, not playing yet; Null when none can be made.
  virtual Ref<TSource> Cue(int flags);
};

// Flags of Cue, Play and CreateSource: bit 1 loops; other bits are ignored.
inline constexpr int kSoundLoop = 1;

class TSource : public Object {
  GH_OBJECT(TSource, Object)

public:
  // Collects the stopped parked sources and opens the device if needed; the source
  // counts as alive from here on.
  TSource();
  // Stopped: deleted. Playing or paused: parked until it stops.
  ~TSource() override;

  Ref<TSound> sound;  // Null for a source made by scripts' NewTSource
  ALuint id = 0;      // the library source (0 without one)
  float range = 0;    // the last range set

  // Deletes the parked sources that have stopped (all of them without a device).
  static int CollectGarbage();
  // Plays a paused source on; starts a stopped one from the beginning.
  virtual int Resume();
  // Starts from the beginning.
  virtual int Play();
  virtual int Pause();
  virtual int Stop();
  // 0 stopped or not played yet, 1 playing, 2 paused.
  virtual int GetState();
  virtual int SetVolume(float volume);
  virtual int SetPitch(float pitch);
  virtual int SetPositionf(float x, float y, float z);
  // A vector places the source; anything else makes it follow the listener at the
  // origin, as SetPosition(nullptr) does.
  int SetPosition_(Object* position);
  // In world space at three floats; nullptr: relative to the listener at the origin.
  virtual int SetPosition(const float* position);
  // Silent beyond range (linear fall-off from the listener); stored in `range`.
  virtual int SetRange(float range);
  virtual int SetVelocity(const float* velocity);
  virtual int SetLooping(int loop);
  // A new source on the sound, not playing; Null for a Null sound, a sound without a
  // file (NewTSound) or when the library has no source left to give.
  static Ref<TSource> Create(TSound* sound, int flags);

  // Whether the source has a library source of the open device.
  bool Live() const;

private:
  int generation_ = 0;    // the device generation of id
  bool relative_ = true;  // follows the listener (no world position given yet)
  bool counted_ = true;   // among the library sources (and its sound's) until destroyed
};

// The module's state, made by the audio module's start-up (or the first use).
void CreateSoundCache();
// The reference cached under a resolved path, or nullptr.
TSoundReference* CachedSound(const std::string& path);
// Library sources alive, parked ones included.
int CountLibrarySources();
// Parked sources waiting for their end.
int CountParkedSources();

}  // namespace gh

/*
 * Loads sound files into library buffers and plays them through library sources. TSoundReference
 * holds one buffer per path and is kept in a cache keyed by path. TSound is a handle: the handles
 * are counted in the reference's refcount, and the last one to go removes the reference from the
 * cache. TSource is made by TSound::Cue or Play and takes the reference's current buffer. Every
 * library name is stamped with the device generation, so calls on names from a closed device are
 * skipped and buffers are remade through CurrentBuffer. A source destroyed while it is playing or
 * paused is parked and later deleted by CollectGarbage, which runs each time a TSource is built.
 */
#include "audio/sound.h"

#include <map>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_sample.h"
#include "audio/openal_library.h"
#include "foundation/app_time.h"
#include "foundation/log.h"
#include "math/scalar.h"
#include "math/tvec.h"

namespace gh {
namespace {

// A source dropped while audible, with its sound kept so that the buffer outlives it.
struct ParkedSource {
  ALuint id;
  int generation;
  // Holding the sound keeps its reference, and so its buffer, alive while the parked source still
  // plays.
  Ref<TSound> sound;
};

struct SoundModule {
  std::map<std::string, Ref<TSoundReference>> cache;
  // Counts TSource objects that still hold a count. ForgetSource and failed creations take it back
  // down.
  int librarySources = 0;
  std::vector<ParkedSource> parked;
  bool sourceLimitReported = false;
};

SoundModule& Module() {
  // Never deleted, so the cache and parked list stay valid during static destruction.
  static SoundModule* module = new SoundModule;  // lives to the end of the program
  return *module;
}

// Big-endian and unknown formats map to 0. This is why Upload converts big-endian data before
// calling the library.
ALenum BufferFormat(int sampleFormat) {
  switch (sampleFormat) {
    case SF_MONO8: return AL_FORMAT_MONO8;
    case SF_MONO16LE: return AL_FORMAT_MONO16;
    case SF_STEREO8: return AL_FORMAT_STEREO8;
    case SF_STEREO16LE: return AL_FORMAT_STEREO16;
    default: return 0;
  }
}

// Takes back both counts that TSource::Create added. A null sound or reference lowers only the
// module count.
void ForgetSource(TSound* sound) {
  --Module().librarySources;
  if (sound && sound->reference) --sound->reference->countsources;
}

}  // namespace

void CreateSoundCache() { Module(); }

// Returns a non-owning pointer, or nullptr when the path was never loaded or has been freed.
TSoundReference* CachedSound(const std::string& path) {
  auto it = Module().cache.find(path);
  return it == Module().cache.end() ? nullptr : it->second.get();
}

int CountLibrarySources() { return Module().librarySources; }

int CountParkedSources() { return int(Module().parked.size()); }

// ---- TSoundReference ----------------------------------------------------------------

TSoundReference::TSoundReference() {
  InitAudioDevice();
  if (AudioContextOpen()) {
    alGenBuffers(1, &Buffer);
    generation_ = AudioDeviceGeneration();
  }
}

TSoundReference::~TSoundReference() {
  Print("Deleting sound \"" + name + "\".");
  // A buffer name from an earlier device is dead, so it is left alone rather than deleted.
  if (Buffer && AudioContextOpen() && generation_ == AudioDeviceGeneration()) alDeleteBuffers(1, &Buffer);
}

int TSoundReference::Free() {
  auto it = Module().cache.find(name);
  // Erases the entry only if it is this reference. A newer reference loaded under the same path
  // stays cached.
  if (it != Module().cache.end() && it->second.get() == this) Module().cache.erase(it);
  return 0;
}

Ref<TSound> TSoundReference::Instance() {
  Ref<TSound> sound = New<TSound>();
  sound->reference = this;
  // Each handle adds one to refcount, and TSound's destructor takes it away.
  ++refcount;
  return sound;
}

// Does nothing when the buffer belongs to another device or no buffer was made.
void TSoundReference::Upload(const TAudioSample& loaded) {
  if (!Buffer || !AudioContextOpen() || generation_ != AudioDeviceGeneration()) return;
  // The library takes little-endian 16-bit data only.
  Ref<TAudioSample> sample;
  const TAudioSample* data = &loaded;
  if (loaded.format == SF_MONO16BE || loaded.format == SF_STEREO16BE) {
    // For example, SF_STEREO16BE is converted to SF_STEREO16LE. The converted copy lives in sample
    // until the call returns.
    sample = loaded.Convert(loaded.format == SF_MONO16BE ? SF_MONO16LE : SF_STEREO16LE);
    data = sample.get();
  }
  alBufferData(Buffer, BufferFormat(data->format), data->samples.data(), ALsizei(data->samples.size()),
               ALsizei(data->hertz));
}

Ref<TSoundReference> TSoundReference::Load(const std::string& path, std::string* why) {
  // The file is read first, so that a refused one leaves no reference behind.
  Ref<TAudioSample> sample = LoadAudioSample(path, why);
  if (!sample) return nullptr;
  Ref<TSoundReference> reference = New<TSoundReference>();
  reference->name = path;
  // Replaces any earlier reference for this path. Handles to the old one keep it alive, and its
  // Free will not remove this one.
  Module().cache[path] = reference;
  reference->Upload(*sample);
  return reference;
}

ALuint TSoundReference::CurrentBuffer() {
  InitAudioDevice();
  if (!AudioContextOpen()) return 0;
  // Reloads the file by name, so a reference whose file has since vanished keeps an empty buffer
  // and logs a warning.
  if (generation_ != AudioDeviceGeneration()) {
    // The device changed: the old name is dead. Make and fill a buffer on this one.
    Buffer = 0;
    alGenBuffers(1, &Buffer);
    generation_ = AudioDeviceGeneration();
    if (Ref<TAudioSample> sample = LoadAudioSample(name)) {
      Upload(*sample);
    } else {
      AppLog("Failed to reload sound \"" + name + "\".", kLogWarning);
    }
  }
  return Buffer;
}

// ---- TSound -------------------------------------------------------------------------

TSound::~TSound() {
  // When the last handle goes, the reference leaves the cache.
  if (reference && --reference->refcount == 0) reference->Free();
}

int TSound::ActiveSources() { return reference ? reference->countsources : 0; }

Ref<TSource> TSound::Play(int flags) {
  Ref<TSource> source = Cue(flags);
  // Cue returns null when no source could be made, and then nothing plays.
  if (source) source->Play();
  return source;
}

int TSound::GetLastSourceTime() { return reference ? reference->lastsourcetime : 0; }

Ref<TSource> TSound::Cue(int flags) { return TSource::Create(this, flags); }

// ---- TSource ------------------------------------------------------------------------

TSource::TSource() {
  // Deletes parked sources that have stopped before a new source is counted.
  CollectGarbage();
  InitAudioDevice();
  ++Module().librarySources;
}

TSource::~TSource() {
  // Playing or paused sources are parked, and their counts stay until CollectGarbage finds them
  // stopped or stale. A parked source that stays paused is kept.
  if (Live() && TSource::GetState() != 0) {
    // Heard to its end: the library source goes once it has stopped.
    Module().parked.push_back(ParkedSource{id, generation_, sound});
    return;
  }
  if (Live()) alDeleteSources(1, &id);
  // counted_ is false after a failed creation, which already took its counts back.
  if (counted_) ForgetSource(sound.get());
}

bool TSource::Live() const { return id != 0 && AudioContextOpen() && generation_ == AudioDeviceGeneration(); }

// Compacts the parked list in place. For example, with A stopped, B playing and C from an old
// device, A is deleted, B moves to index 0, C is forgotten without a library call, and the list
// shrinks to 1.
int TSource::CollectGarbage() {
  std::vector<ParkedSource>& parked = Module().parked;
  const bool open = AudioContextOpen();
  const int current = AudioDeviceGeneration();
  size_t kept = 0;
  for (size_t i = 0; i < parked.size(); ++i) {
    ParkedSource& p = parked[i];
    const bool live = open && p.generation == current;
    bool stopped = !live;
    if (live) {
      ALint state = AL_STOPPED;
      alGetSourcei(p.id, AL_SOURCE_STATE, &state);
      stopped = state == AL_STOPPED;
      if (stopped) alDeleteSources(1, &p.id);
    }
    if (stopped) {
      ForgetSource(p.sound.get());
      // Releasing the sound here can free its reference and remove it from the cache.
      p.sound = nullptr;
    } else if (kept != i) {
      parked[kept++] = std::move(p);
    } else {
      ++kept;
    }
  }
  parked.resize(kept);
  return 0;
}

Ref<TSource> TSource::Create(TSound* sound, int flags) {
  // A handle made without a file (NewTSound) has no buffer to play.
  if (!sound || !sound->reference) return nullptr;
  TSoundReference* reference = sound->reference.get();
  Ref<TSource> source = New<TSource>();
  if (AudioContextOpen()) {
    // Clears any pending error so that the check after alGenSources sees only that call's result.
    alGetError();
    alGenSources(1, &source->id);
    if (alGetError() != AL_NO_ERROR || source->id == 0) {
      // Out of the counts at once: the object itself waits for the next collection,
      // and a script asking again before then must not see a source that never was.
      source->id = 0;
      source->counted_ = false;
      --Module().librarySources;
      if (!Module().sourceLimitReported) {
        Module().sourceLimitReported = true;
        AppLog("The audio library has no source left to play a sound.", kLogWarning);
      }
      return nullptr;
    }
    source->generation_ = AudioDeviceGeneration();
    alSourcei(source->id, AL_SOURCE_RELATIVE, AL_TRUE);
    // A relative source at the origin plays straight at the listener until SetPosition gives it a
    // world position.
    alSourcef(source->id, AL_REFERENCE_DISTANCE, 0.0f);
    alSourcef(source->id, AL_ROLLOFF_FACTOR, 1.0f);
    // CurrentBuffer may regenerate and reload the buffer if the device changed since the file was
    // loaded.
    alSourcei(source->id, AL_BUFFER, ALint(reference->CurrentBuffer()));
    if (flags & kSoundLoop) alSourcei(source->id, AL_LOOPING, AL_TRUE);
  }
  // Without an open context the source is still counted and returned, but with id 0 it is never
  // Live, so every call on it is skipped.
  source->sound = sound;
  ++reference->countsources;
  // Scripts may set the clock anywhere (SetAppTime_), past the int range too.
  reference->lastsourcetime = TruncToInt(AppTime());
  return source;
}

int TSource::Resume() {
  // Starts a stopped or paused source from where it is. A source that is already playing is left
  // alone.
  if (Live() && GetState() != 1) alSourcePlay(id);
  return 0;
}

int TSource::Play() {
  if (!Live()) return 0;
  // Stopping and rewinding first makes Play always start from the beginning, even when the source
  // is playing or paused.
  alSourceStop(id);
  alSourceRewind(id);
  alSourcePlay(id);
  return 0;
}

int TSource::Pause() {
  if (Live()) alSourcePause(id);
  return 0;
}

int TSource::Stop() {
  if (Live()) alSourceStop(id);
  return 0;
}

// A dead source, and one that is stopped or never played, all report 0.
int TSource::GetState() {
  if (!Live()) return 0;
  ALint state = AL_INITIAL;
  alGetSourcei(id, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return 1;
  if (state == AL_PAUSED) return 2;
  return 0;
}

int TSource::SetVolume(float volume) {
  if (Live()) alSourcef(id, AL_GAIN, volume);
  return 0;
}

int TSource::SetPitch(float pitch) {
  if (Live()) alSourcef(id, AL_PITCH, pitch);
  return 0;
}

int TSource::SetPositionf(float x, float y, float z) {
  const float p[3] = {x, y, z};
  return SetPosition(p);
}

int TSource::SetPosition_(Object* position) {
  TVec3* v = DownCast<TVec3>(position);
  // A null object or anything that is not a TVec3 makes the source relative at the origin again.
  if (!v) return SetPosition(nullptr);
  const Vec3f p = v->Value();
  return SetPosition(p.data());
}

int TSource::SetPosition(const float* p) {
  if (!Live()) return 0;
  // Entities move their sources at every matrix change: the relative flag is set only
  // when it changes.
  if (!p) {
    // The null case always sets the relative flag, then records it so that the next real position
    // clears it.
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(id, AL_POSITION, 0, 0, 0);
    relative_ = true;
    return 0;
  }
  if (relative_) {
    alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
    relative_ = false;
  }
  alSource3f(id, AL_POSITION, p[0], p[1], p[2]);
  return 0;
}

int TSource::SetRange(float r) {
  // The range is kept even when the source is not live.
  range = r;
  if (Live()) alSourcef(id, AL_MAX_DISTANCE, r);
  return 0;
}

int TSource::SetVelocity(const float* v) {
  // A null velocity is ignored.
  if (Live() && v) alSource3f(id, AL_VELOCITY, v[0], v[1], v[2]);
  return 0;
}

int TSource::SetLooping(int loop) {
  if (Live()) alSourcei(id, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  return 0;
}

}  // namespace gh

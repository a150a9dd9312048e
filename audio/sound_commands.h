#pragma once
// The script commands of sounds and sources, and two engine-side helpers. Source
// commands given a Null source raise a script error naming the command.
#include <string>

#include "audio/sound.h"

namespace gh {

// Resolves the path (abstract paths included) and returns a new handle on the cached
// sound of that path, loading it first when it is not cached: "Loading sound "<path>"..."
// is printed, and a file that cannot be read gives Null after a line saying why and
// "Warning: Failed to load sound.".
Ref<TSound> LoadSound(const std::string& path);
// sound.Play(flags) / TSource.Create(sound, flags); Null for a Null sound.
Ref<TSource> PlaySound(TSound* sound, int flags);
Ref<TSource> CreateSource(TSound* sound, int flags);

int PlaySource(TSource* source);
int PauseSource(TSource* source);
int ResumeSource(TSource* source);
int StopSource(TSource* source);
int GetSourceState(TSource* source);
int SetSourceRange(TSource* source, float range);
int SetSourceVolume(TSource* source, float volume);
int SetSourcePitch(TSource* source, float pitch);

// Engine side, not scripts': places a source at three floats (nullptr: at the
// listener), and a sound's ActiveSources, or for Null the library sources alive.
int SetSourcePosition(TSource* source, const float* position);
int CountSoundSources(TSound* sound);

}  // namespace gh

/*
 * Turns sound and source operations into script commands. LoadSound resolves a path and reuses the
 * cached reference before reading a file. Each source command passes its argument through Use,
 * which turns a Null source into a script error naming the command, while the sound commands
 * return Null for a Null sound instead.
 */
#include "audio/sound_commands.h"

#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "platform/engine_error.h"

namespace gh {
namespace {

// Throwing here means a Null source never reaches a TSource method, so the commands below need no
// checks of their own.
TSource& Use(TSource* source, const char* command) {
  if (!source) throw ScriptError(std::string(command) + ": argument 1 is nil or not a TSource.");
  return *source;
}

}  // namespace

Ref<TSound> LoadSound(const std::string& path) {
  const std::string resolved = AbstractPath(path);
  // An empty resolved path skips both the cache lookup and the load; a cache hit only adds a
  // handle, with no printing.
  if (TSoundReference* cached = resolved.empty() ? nullptr : CachedSound(resolved)) return cached->Instance();
  // A path that resolves to nothing is named as it was given.
  Print("Loading sound \"" + (resolved.empty() ? path : resolved) + "\"...");
  std::string why;
  // Load fills why only when it gives Null, which is the only time it is printed.
  Ref<TSoundReference> reference = resolved.empty() ? nullptr : TSoundReference::Load(resolved, &why);
  if (!reference) {
    Print(resolved.empty() ? "The file cannot be found." : why);
    AppLog("Failed to load sound.", kLogWarning);
    return nullptr;
  }
  return reference->Instance();
}

Ref<TSource> PlaySound(TSound* sound, int flags) { return sound ? sound->Play(flags) : nullptr; }

Ref<TSource> CreateSource(TSound* sound, int flags) { return TSource::Create(sound, flags); }

int PlaySource(TSource* source) { return Use(source, "PlaySource").Play(); }
int PauseSource(TSource* source) { return Use(source, "PauseSource").Pause(); }
int ResumeSource(TSource* source) { return Use(source, "ResumeSource").Resume(); }
int StopSource(TSource* source) { return Use(source, "StopSource").Stop(); }
int GetSourceState(TSource* source) { return Use(source, "GetSourceState").GetState(); }
int SetSourceRange(TSource* source, float range) { return Use(source, "SetSourceRange").SetRange(range); }
int SetSourceVolume(TSource* source, float volume) { return Use(source, "SetSourceVolume").SetVolume(volume); }
int SetSourcePitch(TSource* source, float pitch) { return Use(source, "SetSourcePitch").SetPitch(pitch); }

int SetSourcePosition(TSource* source, const float* position) {
  return Use(source, "SetSourcePosition").SetPosition(position);
}

// For a Null sound the count is every library source alive, parked ones included.
int CountSoundSources(TSound* sound) { return sound ? sound->ActiveSources() : CountLibrarySources(); }

}  // namespace gh

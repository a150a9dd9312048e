/*
 * Keeps the one audio device and context as file-level state. InitAudioDevice opens them through
 * the current opener and records a failure, so later calls return at once until StopOpenAL tears
 * everything down and clears it. Each successful open increments generation.
 */
#include "audio/audio_device.h"

#include "audio/openal_library.h"
#include "foundation/log.h"
#include "platform/engine_error.h"

namespace gh {
namespace {

ALCdevice* OpenDefaultDevice() { return alcOpenDevice(nullptr); }

const AudioDeviceOpener kDefaultOpener{OpenDefaultDevice, nullptr, nullptr};

const AudioDeviceOpener* opener = &kDefaultOpener;
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool openFailed = false;
int generation = 0;

void OpenFailed(ALCdevice* opened) {
  if (opened) alcCloseDevice(opened);
  openFailed = true;
  AppLog("Failed to open the audio device.", kLogWarning);
}

}  // namespace

void SetAudioDeviceOpener(const AudioDeviceOpener* o) { opener = o ? o : &kDefaultOpener; }

int InitAudioDevice() {
  // An open context or an earlier failure ends the call here; only StopOpenAL clears openFailed.
  if (context || openFailed) return 0;
  if (!LoadOpenAL()) RuntimeError("Failed to initialize OpenAL.");
  ALCdevice* opened = opener->openDevice();
  if (!opened) {
    OpenFailed(nullptr);
    return 0;
  }
  ALCcontext* made = alcCreateContext(opened, opener->contextAttributes);
  // A context that was made but cannot be made current is destroyed before OpenFailed closes the
  // device, so a failed open keeps neither.
  if (!made || !alcMakeContextCurrent(made)) {
    if (made) alcDestroyContext(made);
    OpenFailed(opened);
    return 0;
  }
  // Both are set before SetListenerMatrix runs, so its own InitAudioDevice call finds the context
  // and returns without opening again.
  device = opened;
  context = made;
  ++generation;
  SetListenerMatrix(Mat4f::Identity());
  alDistanceModel(AL_LINEAR_DISTANCE);
  return 0;
}

int StopOpenAL() {
  if (context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }
  context = nullptr;
  device = nullptr;
  // Cleared even when no context was open, so a failed open is tried again on the next audio
  // operation.
  openFailed = false;
  UnloadOpenAL();
  return 0;
}

bool AudioContextOpen() { return context != nullptr; }

ALCdevice* CurrentAudioDevice() { return device; }

int AudioDeviceGeneration() { return generation; }

bool AudioDeviceHasExtension(const char* name) {
  if (!device) return false;
  if (opener->hasExtension) return opener->hasExtension(device, name);
  return alcIsExtensionPresent(device, name) == ALC_TRUE;
}

int SetListenerMatrix(const Mat4f& m) {
  InitAudioDevice();
  if (!context) return 0;
  alListener3f(AL_POSITION, m.tx, m.ty, m.tz);
  const ALfloat orientation[6] = {m.jx, m.jy, m.jz, m.kx, m.ky, m.kz};
  alListenerfv(AL_ORIENTATION, orientation);
  return 0;
}

}  // namespace gh

#pragma once
// The one audio device and its context, opened on first use (InitAudioDevice, which
// every sound, source and listener operation calls first) and closed by StopOpenAL.
// Every audio operation does nothing while no context is open.
//
// A device or context that cannot be made is reported once ("Warning: Failed to open
// the audio device.") and not tried again until StopOpenAL; the engine then runs
// silent. Each opened device has a new generation number: buffer and source names
// belong to the generation that made them, and are dead once it is closed (a new
// device hands out the same small names again).
#include <AL/al.h>
#include <AL/alc.h>

#include "math/matrix.h"

namespace gh {

// How the device is opened: the engine's default is the system's default output
// with the library's default context. Tests put a loopback device here, whose mixing
// they drive themselves, and can hide extensions from the engine.
struct AudioDeviceOpener {
  // The output device, or nullptr when there is none.
  ALCdevice* (*openDevice)() = nullptr;
  // Attributes of the context made on it (nullptr: the library's defaults).
  const ALCint* contextAttributes = nullptr;
  // Whether the device offers an ALC extension (nullptr: ask the library).
  bool (*hasExtension)(ALCdevice* device, const char* name) = nullptr;
};

// Replaces the opener used by the next InitAudioDevice (nullptr: the default). Takes
// effect when no device is open; the opener must outlive its use.
void SetAudioDeviceOpener(const AudioDeviceOpener* opener);

// Opens the device when no context exists and no earlier open failed: loads the
// library (raising the runtime error "Failed to initialize OpenAL." when it cannot),
// opens the device and a context, makes it current, puts the listener at the identity
// matrix and selects the linear distance model. Returns 0.
int InitAudioDevice();
// With a context: destroys it and closes the device. Then forgets the library load and
// any failed open, so the next audio operation starts over. Returns 0.
int StopOpenAL();

// The test every audio operation makes before calling the library.
bool AudioContextOpen();
ALCdevice* CurrentAudioDevice();
// The generation of the open device; it changes with every device opened.
int AudioDeviceGeneration();
// Whether the open device offers an ALC extension (false without a device).
bool AudioDeviceHasExtension(const char* name);

// Opens the device if needed, then places the library's listener: the position is the
// matrix's translation, "at" its j row and "up" its k row, so the entity's local +y is
// forward and its local +x is heard on the right.
int SetListenerMatrix(const Mat4f& matrix);

}  // namespace gh

#pragma once
// The audio library, loaded at run time by name ("libopenal.so.1") and bound into one
// function pointer per entry point, named as the library names them (alSourcePlay,
// alcOpenDevice, ...). The engine is not linked with the library: a call that bypasses
// these pointers fails to link.
//
// Until the library is loaded, and for a name the library lacks, a pointer holds a stub
// that raises "Attempt to call uninitialized function pointer", so a missing entry
// point fails when it is used, not when the library is loaded.
//
// The load is tried once: a failure is remembered (LoadOpenAL gives 0 at once) until
// UnloadOpenAL, which StopOpenAL calls, forgets it. LoadOpenAL prints nothing; its
// callers report a failure.
#include <AL/al.h>
#include <AL/alc.h>

#include <string>

// The 93 entry points in the order they are bound.
// clang-format off
#define GH_OPENAL_ENTRY_POINTS(X)                                                                         \
  X(LPALCOPENDEVICE, alcOpenDevice) X(LPALCCLOSEDEVICE, alcCloseDevice) X(LPALCGETERROR, alcGetError)     \
  X(LPALCGETSTRING, alcGetString) X(LPALCGETINTEGERV, alcGetIntegerv)                                     \
  X(LPALCCREATECONTEXT, alcCreateContext) X(LPALCMAKECONTEXTCURRENT, alcMakeContextCurrent)               \
  X(LPALCPROCESSCONTEXT, alcProcessContext) X(LPALCSUSPENDCONTEXT, alcSuspendContext)                     \
  X(LPALCDESTROYCONTEXT, alcDestroyContext) X(LPALCGETCURRENTCONTEXT, alcGetCurrentContext)               \
  X(LPALCGETCONTEXTSDEVICE, alcGetContextsDevice) X(LPALCISEXTENSIONPRESENT, alcIsExtensionPresent)       \
  X(LPALCGETPROCADDRESS, alcGetProcAddress) X(LPALCGETENUMVALUE, alcGetEnumValue)                         \
  X(LPALCCAPTUREOPENDEVICE, alcCaptureOpenDevice) X(LPALCCAPTURECLOSEDEVICE, alcCaptureCloseDevice)       \
  X(LPALCCAPTURESTART, alcCaptureStart) X(LPALCCAPTURESTOP, alcCaptureStop)                               \
  X(LPALCCAPTURESAMPLES, alcCaptureSamples) X(LPALENABLE, alEnable) X(LPALDISABLE, alDisable)             \
  X(LPALISENABLED, alIsEnabled) X(LPALGETSTRING, alGetString) X(LPALGETBOOLEANV, alGetBooleanv)           \
  X(LPALGETINTEGERV, alGetIntegerv) X(LPALGETFLOATV, alGetFloatv) X(LPALGETDOUBLEV, alGetDoublev)         \
  X(LPALGETBOOLEAN, alGetBoolean) X(LPALGETINTEGER, alGetInteger) X(LPALGETFLOAT, alGetFloat)             \
  X(LPALGETDOUBLE, alGetDouble) X(LPALGETERROR, alGetError) X(LPALISEXTENSIONPRESENT, alIsExtensionPresent) \
  X(LPALGETPROCADDRESS, alGetProcAddress) X(LPALGETENUMVALUE, alGetEnumValue)                             \
  X(LPALLISTENERF, alListenerf) X(LPALLISTENER3F, alListener3f) X(LPALLISTENERFV, alListenerfv)           \
  X(LPALLISTENERI, alListeneri) X(LPALLISTENER3I, alListener3i) X(LPALLISTENERIV, alListeneriv)           \
  X(LPALGETLISTENERF, alGetListenerf) X(LPALGETLISTENER3F, alGetListener3f)                               \
  X(LPALGETLISTENERFV, alGetListenerfv) X(LPALGETLISTENERI, alGetListeneri)                               \
  X(LPALGETLISTENER3I, alGetListener3i) X(LPALGETLISTENERIV, alGetListeneriv)                             \
  X(LPALGENBUFFERS, alGenBuffers) X(LPALDELETEBUFFERS, alDeleteBuffers) X(LPALISBUFFER, alIsBuffer)       \
  X(LPALBUFFERDATA, alBufferData) X(LPALBUFFERF, alBufferf) X(LPALBUFFER3F, alBuffer3f)                   \
  X(LPALBUFFERFV, alBufferfv) X(LPALBUFFERI, alBufferi) X(LPALBUFFER3I, alBuffer3i)                       \
  X(LPALBUFFERIV, alBufferiv) X(LPALGETBUFFERF, alGetBufferf) X(LPALGETBUFFER3F, alGetBuffer3f)           \
  X(LPALGETBUFFERFV, alGetBufferfv) X(LPALGETBUFFERI, alGetBufferi) X(LPALGETBUFFER3I, alGetBuffer3i)     \
  X(LPALGETBUFFERIV, alGetBufferiv) X(LPALGENSOURCES, alGenSources) X(LPALDELETESOURCES, alDeleteSources) \
  X(LPALISSOURCE, alIsSource) X(LPALSOURCEF, alSourcef) X(LPALSOURCE3F, alSource3f)                       \
  X(LPALSOURCEFV, alSourcefv) X(LPALSOURCEI, alSourcei) X(LPALSOURCE3I, alSource3i)                       \
  X(LPALSOURCEIV, alSourceiv) X(LPALGETSOURCEF, alGetSourcef) X(LPALGETSOURCE3F, alGetSource3f)           \
  X(LPALGETSOURCEFV, alGetSourcefv) X(LPALGETSOURCEI, alGetSourcei) X(LPALGETSOURCE3I, alGetSource3i)     \
  X(LPALGETSOURCEIV, alGetSourceiv) X(LPALSOURCEPLAYV, alSourcePlayv) X(LPALSOURCESTOPV, alSourceStopv)   \
  X(LPALSOURCEREWINDV, alSourceRewindv) X(LPALSOURCEPAUSEV, alSourcePausev)                               \
  X(LPALSOURCEPLAY, alSourcePlay) X(LPALSOURCESTOP, alSourceStop) X(LPALSOURCEREWIND, alSourceRewind)     \
  X(LPALSOURCEPAUSE, alSourcePause) X(LPALSOURCEQUEUEBUFFERS, alSourceQueueBuffers)                       \
  X(LPALSOURCEUNQUEUEBUFFERS, alSourceUnqueueBuffers) X(LPALDOPPLERFACTOR, alDopplerFactor)               \
  X(LPALDOPPLERVELOCITY, alDopplerVelocity) X(LPALSPEEDOFSOUND, alSpeedOfSound)                           \
  X(LPALDISTANCEMODEL, alDistanceModel)
// clang-format on

namespace gh {

#define GH_OPENAL_POINTER(type, name) extern type name;
GH_OPENAL_ENTRY_POINTS(GH_OPENAL_POINTER)
#undef GH_OPENAL_POINTER

// The number of entry points bound by name.
inline constexpr int kOpenALEntryPoints = 93;

// The library handle, or nullptr when the library cannot be loaded (now or at an
// earlier call since the last UnloadOpenAL). The first call binds every entry point.
void* LoadOpenAL();
// Puts the stubs back and forgets the outcome of the last load; the next LoadOpenAL
// tries again. The library itself stays mapped (its global state is not made to start
// over), so pointers taken from it earlier stay callable.
void UnloadOpenAL();
// 1 while the library is loaded.
int OpenALLoaded();

// The name LoadOpenAL opens ("libopenal.so.1"). Tests point it at a library that does
// not exist or at a stand-in, then UnloadOpenAL to see the new name used.
void SetOpenALLibraryName(const std::string& name);
// How many times a load opened (or tried to open) a file in this process.
int OpenALLoadAttempts();

}  // namespace gh

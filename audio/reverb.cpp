/*
 * Sets up reverb through the audio library's effect extension, with all of its state tied to the
 * current audio device. HasEFX asks the device once whether it has the extension. LoadEFX binds
 * the extension's entry points and builds one effect per classic preset. SetReverb puts an effect
 * on a single auxiliary slot, or removes it. Every call goes through State(), so a reopened device
 * starts with no slot or effects and asks about the extension again.
 */
#include "audio/reverb.h"

#include "audio/audio_device.h"
#include "audio/openal_library.h"
#include "platform/dynamic_library.h"

namespace gh {

// Each entry point starts out pointing at UninitializedFunction<type>::Call rather than at null,
// and keeps it until BindEFX replaces it.
#define GH_EFX_DEFINE(type, name) type name = &UninitializedFunction<type>::Call;
GH_EFX_ENTRY_POINTS(GH_EFX_DEFINE)
#undef GH_EFX_DEFINE

namespace {

// Per-device reverb state. Every field returns to its default when the device generation changes.
struct EffectState {
  int generation = 0;  // the device the state belongs to (0: none open)
  // checked records that HasEFX has asked the device; hasEFX holds the answer.
  bool checked = false, hasEFX = false;
  bool loaded = false, enabled = false;
  // 0 means no auxiliary slot exists. SetReverb makes the slot and deletes it.
  ALuint slot = 0;
  // The effect and gain last passed to SetReverb, which returns early when a call repeats them.
  ALuint effect = 0;
  float gain = 1.0f;
  // The effect names LoadEFX made for classic environments 0 to 25, or 0 where none was made.
  ALuint environments[kClassicReverbEnvironments] = {};
};

EffectState& State() {
  static EffectState state;
  // Names of a closed device are dead: a new device starts with nothing made.
  const int device = AudioContextOpen() ? AudioDeviceGeneration() : 0;
  // For example, if the state belongs to generation 2 and the device is now generation 3,
  // everything is reset, including checked, so HasEFX asks again.
  if (state.generation != device) {
    state = EffectState{};
    state.generation = device;
  }
  return state;
}

// A term of the sum: no parentheses. NOLINTNEXTLINE(bugprone-macro-parentheses)
#define GH_EFX_COUNT(type, name) +1
// Each entry expands to +1, so the sum starts at 0 and counts the list. It must match the 33
// pointers that BindEFX fills.
static_assert(0 GH_EFX_ENTRY_POINTS(GH_EFX_COUNT) == 33);
#undef GH_EFX_COUNT

void BindEFX() {
#define GH_EFX_ENTRY(type, name) GH_ENTRY_POINT(name),
  const EntryPoint entries[] = {GH_EFX_ENTRY_POINTS(GH_EFX_ENTRY)};
#undef GH_EFX_ENTRY
  // A name the library does not resolve gets its stub, so no pointer is left null.
  for (const EntryPoint& e : entries) {
    void* address = alGetProcAddress(e.name);
    *e.slot = address ? address : e.stub;
  }
}

}  // namespace

// Asks only while a context is open. If none is open, checked stays false and a later call asks
// again.
int HasEFX() {
  InitAudioDevice();
  EffectState& s = State();
  if (!s.checked && AudioContextOpen()) {
    s.checked = true;
    s.hasEFX = AudioDeviceHasExtension("ALC_EXT_EFX");
  }
  return s.hasEFX ? 1 : 0;
}

int LoadEFX() {
  if (State().loaded || State().enabled) return 0;
  InitAudioDevice();
  if (!HasEFX()) return 0;
  EffectState& s = State();
  s.loaded = s.enabled = true;
  BindEFX();
  const auto& presets = ReverbPresets();
  // The first 26 presets are the classic environments in order, so index i is environment i.
  for (int i = 0; i < kClassicReverbEnvironments; ++i) s.environments[i] = CreateReverbEffect(presets[i].get());
  return 0;
}

ALuint CreateReverbEffect(EAXREVERBPROPERTIES* r) {
  // A null record, a closed context or a failed generation all return 0, and in those cases no
  // effect exists.
  if (!r || !AudioContextOpen()) return 0;
  ALuint e = 0;
  alGenEffects(1, &e);
  if (e == 0) return 0;
  alEffecti(e, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  // Density and the four gains are fixed at 1. The record's room size and room gains are not used
  // here.
  alEffectf(e, AL_EAXREVERB_DENSITY, 1.0f);
  alEffectf(e, AL_EAXREVERB_DIFFUSION, r->flEnvironmentDiffusion);
  alEffectf(e, AL_EAXREVERB_GAIN, 1.0f);
  alEffectf(e, AL_EAXREVERB_GAINHF, 1.0f);
  alEffectf(e, AL_EAXREVERB_GAINLF, 1.0f);
  alEffectf(e, AL_EAXREVERB_DECAY_TIME, r->flDecayTime);
  alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, r->flDecayHFRatio);
  alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, r->flDecayLFRatio);
  // Millibels and the absorption pass unconverted: the library refuses what is out of
  // range and keeps its default (reverb is never turned on).
  alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, float(r->lReflections));
  alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, r->flReflectionsDelay);
  // The pan vectors are passed as three-float arrays.
  alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, r->vReflectionsPan);
  alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, 1.0f);
  alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, r->flReverbDelay);
  alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, r->vReverbPan);
  alEffectf(e, AL_EAXREVERB_ECHO_TIME, r->flEchoTime);
  alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, r->flEchoDepth);
  alEffectf(e, AL_EAXREVERB_MODULATION_TIME, r->flModulationTime);
  alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, r->flModulationDepth);
  alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r->flAirAbsorptionHF);
  alEffectf(e, AL_EAXREVERB_HFREFERENCE, r->flHFReference);
  alEffectf(e, AL_EAXREVERB_LFREFERENCE, r->flLFReference);
  alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r->flRoomRolloffFactor);
  return e;
}

// Always returns 0. Without the extension, nothing changes.
int SetReverb(ALuint effect, float gain) {
  InitAudioDevice();
  if (!HasEFX()) return 0;
  EffectState& s = State();
  // For example, SetReverb(e, 0.5) called twice in a row does nothing the second time.
  if (effect == s.effect && gain == s.gain) return 0;
  if (effect != 0) {
    // Does nothing once the extension has been loaded for this device.
    LoadEFX();
    if (s.slot == 0) alGenAuxiliaryEffectSlots(1, &s.slot);
    alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
    alAuxiliaryEffectSlotf(s.slot, AL_EFFECTSLOT_GAIN, gain);
    s.enabled = true;
  } else {
    s.enabled = false;
    if (s.slot != 0) {
      // Resetting slot to 0 makes a later nonzero effect generate a fresh slot.
      alDeleteAuxiliaryEffectSlots(1, &s.slot);
      s.slot = 0;
    }
  }
  s.effect = effect;
  s.gain = gain;
  return 0;
}

int ReverbEnabled() { return State().enabled ? 1 : 0; }

ALuint ReverbEffectSlot() { return State().slot; }

ALuint ReverbEnvironmentEffect(int environment) {
  // Any index outside 0 to 25 returns 0, the same as an environment with no effect.
  if (environment < 0 || environment >= kClassicReverbEnvironments) return 0;
  return State().environments[environment];
}

}  // namespace gh

#pragma once
// Environmental reverb through the audio library's effect extension: the reverb preset
// records, an effect made from a record, and one auxiliary effect slot carrying one
// effect. Nothing in the engine turns reverb on and scripts cannot reach it, so at run
// time the extension stays unloaded and no source is sent to a slot; the preset table
// is built at the audio module's start-up all the same.
//
// The effect state belongs to one device: after StopOpenAL the next call starts over
// on the new device (the old effect and slot names died with the old one).
#include <AL/al.h>
#include <AL/efx.h>

#include <vector>

#include "platform/object.h"

// The 33 entry points of the extension, bound by LoadEFX.
// clang-format off
#define GH_EFX_ENTRY_POINTS(X)                                                                                \
  X(LPALGENEFFECTS, alGenEffects) X(LPALDELETEEFFECTS, alDeleteEffects) X(LPALISEFFECT, alIsEffect)           \
  X(LPALEFFECTI, alEffecti) X(LPALEFFECTIV, alEffectiv) X(LPALEFFECTF, alEffectf)                             \
  X(LPALEFFECTFV, alEffectfv) X(LPALGETEFFECTI, alGetEffecti) X(LPALGETEFFECTIV, alGetEffectiv)               \
  X(LPALGETEFFECTF, alGetEffectf) X(LPALGETEFFECTFV, alGetEffectfv) X(LPALGENFILTERS, alGenFilters)           \
  X(LPALDELETEFILTERS, alDeleteFilters) X(LPALISFILTER, alIsFilter) X(LPALFILTERI, alFilteri)                 \
  X(LPALFILTERIV, alFilteriv) X(LPALFILTERF, alFilterf) X(LPALFILTERFV, alFilterfv)                           \
  X(LPALGETFILTERI, alGetFilteri) X(LPALGETFILTERIV, alGetFilteriv) X(LPALGETFILTERF, alGetFilterf)           \
  X(LPALGETFILTERFV, alGetFilterfv) X(LPALGENAUXILIARYEFFECTSLOTS, alGenAuxiliaryEffectSlots)                 \
  X(LPALDELETEAUXILIARYEFFECTSLOTS, alDeleteAuxiliaryEffectSlots)                                             \
  X(LPALISAUXILIARYEFFECTSLOT, alIsAuxiliaryEffectSlot) X(LPALAUXILIARYEFFECTSLOTI, alAuxiliaryEffectSloti)   \
  X(LPALAUXILIARYEFFECTSLOTIV, alAuxiliaryEffectSlotiv) X(LPALAUXILIARYEFFECTSLOTF, alAuxiliaryEffectSlotf)   \
  X(LPALAUXILIARYEFFECTSLOTFV, alAuxiliaryEffectSlotfv)                                                       \
  X(LPALGETAUXILIARYEFFECTSLOTI, alGetAuxiliaryEffectSloti)                                                   \
  X(LPALGETAUXILIARYEFFECTSLOTIV, alGetAuxiliaryEffectSlotiv)                                                 \
  X(LPALGETAUXILIARYEFFECTSLOTF, alGetAuxiliaryEffectSlotf)                                                   \
  X(LPALGETAUXILIARYEFFECTSLOTFV, alGetAuxiliaryEffectSlotfv)
// clang-format on

namespace gh {

#define GH_EFX_POINTER(type, name) extern type name;
GH_EFX_ENTRY_POINTS(GH_EFX_POINTER)
#undef GH_EFX_POINTER

// ---- Records (plain data, named as the published parameter sets name them) ----------

class EAXVECTOR : public Object {
  GH_OBJECT(EAXVECTOR, Object)
public:
  float x = 0, y = 0, z = 0;
};

class EAXREVERBPROPERTIES : public Object {
  GH_OBJECT(EAXREVERBPROPERTIES, Object)
public:
  int ulEnvironment = 0;
  float flEnvironmentSize = 0, flEnvironmentDiffusion = 0;
  int lRoom = 0, lRoomHF = 0, lRoomLF = 0;  // millibels
  float flDecayTime = 0, flDecayHFRatio = 0, flDecayLFRatio = 0;
  int lReflections = 0;  // millibels
  float flReflectionsDelay = 0;
  float vReflectionsPan[3] = {};
  int lReverb = 0;  // millibels
  float flReverbDelay = 0;
  float vReverbPan[3] = {};
  float flEchoTime = 0, flEchoDepth = 0, flModulationTime = 0, flModulationDepth = 0;
  float flAirAbsorptionHF = 0;  // millibels per metre
  float flHFReference = 0, flLFReference = 0, flRoomRolloffFactor = 0;
  int ulFlags = 0;

  // A record of the 28 values in field order (each pan vector as three floats).
  static Ref<EAXREVERBPROPERTIES> Create(int environment, float environmentSize, float environmentDiffusion, int room,
                                         int roomHF, int roomLF, float decayTime, float decayHFRatio,
                                         float decayLFRatio, int reflections, float reflectionsDelay,
                                         float reflectionsPanX, float reflectionsPanY, float reflectionsPanZ,
                                         int reverb, float reverbDelay, float reverbPanX, float reverbPanY,
                                         float reverbPanZ, float echoTime, float echoDepth, float modulationTime,
                                         float modulationDepth, float airAbsorptionHF, float hfReference,
                                         float lfReference, float roomRolloffFactor, int flags);
};

class EFXEAXREVERBPROPERTIES : public Object {
  GH_OBJECT(EFXEAXREVERBPROPERTIES, Object)
public:
  float flDensity = 0, flDiffusion = 0, flGain = 0, flGainHF = 0, flGainLF = 0;
  float flDecayTime = 0, flDecayHFRatio = 0, flDecayLFRatio = 0;
  float flReflectionsGain = 0, flReflectionsDelay = 0, flReflectionsPan[3] = {};
  float flLateReverbGain = 0, flLateReverbDelay = 0, flLateReverbPan[3] = {};
  float flEchoTime = 0, flEchoDepth = 0, flModulationTime = 0, flModulationDepth = 0;
  float flAirAbsorptionGainHF = 0, flHFReference = 0, flLFReference = 0, flRoomRolloffFactor = 0;
  int iDecayHFLimit = 0;
};

class EAXOBSTRUCTIONPROPERTIES : public Object {
  GH_OBJECT(EAXOBSTRUCTIONPROPERTIES, Object)
public:
  int lObstruction = 0;
  float flObstructionLFRatio = 0;
};

class EAXOCCLUSIONPROPERTIES : public Object {
  GH_OBJECT(EAXOCCLUSIONPROPERTIES, Object)
public:
  int lOcclusion = 0;
  float flOcclusionLFRatio = 0, flOcclusionRoomRatio = 0, flOcclusionDirectRatio = 0;
};

class EAXEXCLUSIONPROPERTIES : public Object {
  GH_OBJECT(EAXEXCLUSIONPROPERTIES, Object)
public:
  int lExclusion = 0;
  float flExclusionLFRatio = 0;
};

class EFXLOWPASSFILTER : public Object {
  GH_OBJECT(EFXLOWPASSFILTER, Object)
public:
  float flGain = 0, flGainHF = 0;
};

// ---- Presets ---------------------------------------------------------------------------

// The 26 classic environments (generic, padded cell, ... psychotic).
inline constexpr int kClassicReverbEnvironments = 26;
inline constexpr int kReverbPresetCount = 113;

// Registers the record classes and makes the 113 preset records once: the classic
// environments first (ulEnvironment 0 to 25, in environment order), then the others
// (ulEnvironment 26).
void BuildReverbPresets();
const std::vector<Ref<EAXREVERBPROPERTIES>>& ReverbPresets();

// ---- The extension --------------------------------------------------------------------

// Whether the device offers the extension; opens the device if needed and asks once.
int HasEFX();
// Binds the extension and makes one effect per classic environment, once; nothing
// without the extension.
int LoadEFX();
// A new EAX-reverb effect set from the record; 0 when the library gives none.
ALuint CreateReverbEffect(EAXREVERBPROPERTIES* record);
// Puts the effect on the slot at the gain (the slot is made when first needed); effect
// 0 takes reverb away and deletes the slot. Nothing without the extension.
int SetReverb(ALuint effect, float gain);
// 1 while an effect is on the slot.
int ReverbEnabled();

// For tests: the slot (0 = none) and the effect made for a classic environment.
ALuint ReverbEffectSlot();
ALuint ReverbEnvironmentEffect(int environment);

}  // namespace gh

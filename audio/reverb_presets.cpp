// The reverb preset table. The presets come from the library's published list in the
// extension's own units (gains, densities); the records keep the classic units
// (millibels, environment size in metres), so each value is converted back.
#include <AL/efx-presets.h>

#include <cmath>

#include "audio/reverb.h"

namespace gh {
namespace {

// In the classic order of environments 0 to 25, then the rest of the list.
// clang-format off
const ::EFXEAXREVERBPROPERTIES kPresets[] = {
    EFX_REVERB_PRESET_GENERIC, EFX_REVERB_PRESET_PADDEDCELL, EFX_REVERB_PRESET_ROOM, EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM, EFX_REVERB_PRESET_AUDITORIUM,
    EFX_REVERB_PRESET_CONCERTHALL, EFX_REVERB_PRESET_CAVE, EFX_REVERB_PRESET_ARENA, EFX_REVERB_PRESET_HANGAR,
    EFX_REVERB_PRESET_CARPETEDHALLWAY, EFX_REVERB_PRESET_HALLWAY, EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY, EFX_REVERB_PRESET_FOREST, EFX_REVERB_PRESET_CITY, EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY, EFX_REVERB_PRESET_PLAIN, EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED, EFX_REVERB_PRESET_DIZZY, EFX_REVERB_PRESET_PSYCHOTIC,
    EFX_REVERB_PRESET_CASTLE_SMALLROOM, EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE, EFX_REVERB_PRESET_CASTLE_MEDIUMROOM,
    EFX_REVERB_PRESET_CASTLE_LARGEROOM, EFX_REVERB_PRESET_CASTLE_LONGPASSAGE, EFX_REVERB_PRESET_CASTLE_HALL,
    EFX_REVERB_PRESET_CASTLE_CUPBOARD, EFX_REVERB_PRESET_CASTLE_COURTYARD, EFX_REVERB_PRESET_CASTLE_ALCOVE,
    EFX_REVERB_PRESET_FACTORY_SMALLROOM, EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE,
    EFX_REVERB_PRESET_FACTORY_MEDIUMROOM, EFX_REVERB_PRESET_FACTORY_LARGEROOM,
    EFX_REVERB_PRESET_FACTORY_LONGPASSAGE, EFX_REVERB_PRESET_FACTORY_HALL, EFX_REVERB_PRESET_FACTORY_CUPBOARD,
    EFX_REVERB_PRESET_FACTORY_COURTYARD, EFX_REVERB_PRESET_FACTORY_ALCOVE, EFX_REVERB_PRESET_ICEPALACE_SMALLROOM,
    EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE, EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM,
    EFX_REVERB_PRESET_ICEPALACE_LARGEROOM, EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE,
    EFX_REVERB_PRESET_ICEPALACE_HALL, EFX_REVERB_PRESET_ICEPALACE_CUPBOARD, EFX_REVERB_PRESET_ICEPALACE_COURTYARD,
    EFX_REVERB_PRESET_ICEPALACE_ALCOVE, EFX_REVERB_PRESET_SPACESTATION_SMALLROOM,
    EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE, EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM,
    EFX_REVERB_PRESET_SPACESTATION_LARGEROOM, EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE,
    EFX_REVERB_PRESET_SPACESTATION_HALL, EFX_REVERB_PRESET_SPACESTATION_CUPBOARD,
    EFX_REVERB_PRESET_SPACESTATION_ALCOVE, EFX_REVERB_PRESET_WOODEN_SMALLROOM,
    EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE, EFX_REVERB_PRESET_WOODEN_MEDIUMROOM, EFX_REVERB_PRESET_WOODEN_LARGEROOM,
    EFX_REVERB_PRESET_WOODEN_LONGPASSAGE, EFX_REVERB_PRESET_WOODEN_HALL, EFX_REVERB_PRESET_WOODEN_CUPBOARD,
    EFX_REVERB_PRESET_WOODEN_COURTYARD, EFX_REVERB_PRESET_WOODEN_ALCOVE, EFX_REVERB_PRESET_SPORT_EMPTYSTADIUM,
    EFX_REVERB_PRESET_SPORT_SQUASHCOURT, EFX_REVERB_PRESET_SPORT_SMALLSWIMMINGPOOL,
    EFX_REVERB_PRESET_SPORT_LARGESWIMMINGPOOL, EFX_REVERB_PRESET_SPORT_GYMNASIUM,
    EFX_REVERB_PRESET_SPORT_FULLSTADIUM, EFX_REVERB_PRESET_SPORT_STADIUMTANNOY, EFX_REVERB_PRESET_PREFAB_WORKSHOP,
    EFX_REVERB_PRESET_PREFAB_SCHOOLROOM, EFX_REVERB_PRESET_PREFAB_PRACTISEROOM, EFX_REVERB_PRESET_PREFAB_OUTHOUSE,
    EFX_REVERB_PRESET_PREFAB_CARAVAN, EFX_REVERB_PRESET_DOME_TOMB, EFX_REVERB_PRESET_PIPE_SMALL,
    EFX_REVERB_PRESET_DOME_SAINTPAULS, EFX_REVERB_PRESET_PIPE_LONGTHIN, EFX_REVERB_PRESET_PIPE_LARGE,
    EFX_REVERB_PRESET_PIPE_RESONANT, EFX_REVERB_PRESET_OUTDOORS_BACKYARD, EFX_REVERB_PRESET_OUTDOORS_ROLLINGPLAINS,
    EFX_REVERB_PRESET_OUTDOORS_DEEPCANYON, EFX_REVERB_PRESET_OUTDOORS_CREEK, EFX_REVERB_PRESET_OUTDOORS_VALLEY,
    EFX_REVERB_PRESET_MOOD_HEAVEN, EFX_REVERB_PRESET_MOOD_HELL, EFX_REVERB_PRESET_MOOD_MEMORY,
    EFX_REVERB_PRESET_DRIVING_COMMENTATOR, EFX_REVERB_PRESET_DRIVING_PITGARAGE,
    EFX_REVERB_PRESET_DRIVING_INCAR_RACER, EFX_REVERB_PRESET_DRIVING_INCAR_SPORTS,
    EFX_REVERB_PRESET_DRIVING_INCAR_LUXURY, EFX_REVERB_PRESET_DRIVING_FULLGRANDSTAND,
    EFX_REVERB_PRESET_DRIVING_EMPTYGRANDSTAND, EFX_REVERB_PRESET_DRIVING_TUNNEL, EFX_REVERB_PRESET_CITY_STREETS,
    EFX_REVERB_PRESET_CITY_SUBWAY, EFX_REVERB_PRESET_CITY_MUSEUM, EFX_REVERB_PRESET_CITY_LIBRARY,
    EFX_REVERB_PRESET_CITY_UNDERPASS, EFX_REVERB_PRESET_CITY_ABANDONED, EFX_REVERB_PRESET_DUSTYROOM,
    EFX_REVERB_PRESET_CHAPEL, EFX_REVERB_PRESET_SMALLWATERROOM,
};
// clang-format on
static_assert(sizeof kPresets / sizeof kPresets[0] == kReverbPresetCount);

// The classic flag for a decay limited by air absorption.
constexpr int kDecayHFLimitFlag = 0x20;

// Converts a linear gain to millibels, rounded to the nearest integer. For example, 0.3162 gives
// log10 of -0.5, which yields -1000, and 1.0 gives 0.
int Millibels(float gain) {
  // The floor meets the formula at its edge: 2000 × log10(0.00001) is exactly -10000. This check
  // also keeps zero and negative gains away from the logarithm.
  if (gain <= 0.00001f) return -10000;  // the classic floor: silence
  return int(std::lround(2000.0 * std::log10(double(gain))));
}

// Builds one classic-unit record from a library preset. The gains become millibels and the density
// becomes an environment size; diffusion, decay, delays, pans, echo, modulation and the references
// pass through unchanged.
Ref<EAXREVERBPROPERTIES> ClassicRecord(int environment, const ::EFXEAXREVERBPROPERTIES& p) {
  // The density of a room grows with the cube of its size and saturates at 1.
  const float size = float(std::cbrt(16.0 * double(p.flDensity)));
  // The arguments follow Create's field order, and each pan vector is split into its three
  // components.
  return EAXREVERBPROPERTIES::Create(environment, size, p.flDiffusion, Millibels(p.flGain), Millibels(p.flGainHF),
                                     Millibels(p.flGainLF), p.flDecayTime, p.flDecayHFRatio, p.flDecayLFRatio,
                                     Millibels(p.flReflectionsGain), p.flReflectionsDelay, p.flReflectionsPan[0],
                                     p.flReflectionsPan[1], p.flReflectionsPan[2], Millibels(p.flLateReverbGain),
                                     p.flLateReverbDelay, p.flLateReverbPan[0], p.flLateReverbPan[1],
                                     p.flLateReverbPan[2], p.flEchoTime, p.flEchoDepth, p.flModulationTime,
                                     p.flModulationDepth, float(Millibels(p.flAirAbsorptionGainHF)), p.flHFReference,
                                     p.flLFReference, p.flRoomRolloffFactor, p.iDecayHFLimit ? kDecayHFLimitFlag : 0);
}

// The single store behind ReverbPresets. It is filled only by BuildReverbPresets.
std::vector<Ref<EAXREVERBPROPERTIES>>& Presets() {
  // The vector is never deleted, so its records are never released during static destruction at
  // exit.
  static auto* presets = new std::vector<Ref<EAXREVERBPROPERTIES>>;  // lives to the end of the program
  return *presets;
}

}  // namespace

// Copies the 28 arguments into a new record in declaration order, one argument per field and three
// per pan vector. No value is checked or converted.
Ref<EAXREVERBPROPERTIES> EAXREVERBPROPERTIES::Create(
    int environment, float environmentSize, float environmentDiffusion, int room, int roomHF, int roomLF,
    float decayTime, float decayHFRatio, float decayLFRatio, int reflections, float reflectionsDelay,
    float reflectionsPanX, float reflectionsPanY, float reflectionsPanZ, int reverb, float reverbDelay,
    float reverbPanX, float reverbPanY, float reverbPanZ, float echoTime, float echoDepth, float modulationTime,
    float modulationDepth, float airAbsorptionHF, float hfReference, float lfReference, float roomRolloffFactor,
    int flags) {
  // New<> gives a reference-counted record. The caller holds it through the returned Ref.
  Ref<EAXREVERBPROPERTIES> r = New<EAXREVERBPROPERTIES>();
  r->ulEnvironment = environment;
  r->flEnvironmentSize = environmentSize;
  r->flEnvironmentDiffusion = environmentDiffusion;
  r->lRoom = room;
  r->lRoomHF = roomHF;
  r->lRoomLF = roomLF;
  r->flDecayTime = decayTime;
  r->flDecayHFRatio = decayHFRatio;
  r->flDecayLFRatio = decayLFRatio;
  r->lReflections = reflections;
  r->flReflectionsDelay = reflectionsDelay;
  r->vReflectionsPan[0] = reflectionsPanX;
  r->vReflectionsPan[1] = reflectionsPanY;
  r->vReflectionsPan[2] = reflectionsPanZ;
  r->lReverb = reverb;
  r->flReverbDelay = reverbDelay;
  r->vReverbPan[0] = reverbPanX;
  r->vReverbPan[1] = reverbPanY;
  r->vReverbPan[2] = reverbPanZ;
  r->flEchoTime = echoTime;
  r->flEchoDepth = echoDepth;
  r->flModulationTime = modulationTime;
  r->flModulationDepth = modulationDepth;
  r->flAirAbsorptionHF = airAbsorptionHF;
  r->flHFReference = hfReference;
  r->flLFReference = lfReference;
  r->flRoomRolloffFactor = roomRolloffFactor;
  r->ulFlags = flags;
  return r;
}

// Registers the seven record classes and fills the table the first time it is called. Every later
// call returns at the emptiness check.
void BuildReverbPresets() {
  std::vector<Ref<EAXREVERBPROPERTIES>>& presets = Presets();
  // A non-empty table means registration and building are already done, so both are skipped.
  if (!presets.empty()) return;
  for (const ClassInfo* c :
       {EAXVECTOR::StaticClass(), EAXREVERBPROPERTIES::StaticClass(), EFXEAXREVERBPROPERTIES::StaticClass(),
        EAXOBSTRUCTIONPROPERTIES::StaticClass(), EAXOCCLUSIONPROPERTIES::StaticClass(),
        EAXEXCLUSIONPROPERTIES::StaticClass(), EFXLOWPASSFILTER::StaticClass()})
    RegisterClass(c);
  for (int i = 0; i < kReverbPresetCount; ++i)
    presets.push_back(ClassicRecord(i < kClassicReverbEnvironments ? i : kClassicReverbEnvironments, kPresets[i]));
}

// Builds the table on first use, so callers never see an empty table. It always holds
// kReverbPresetCount records.
const std::vector<Ref<EAXREVERBPROPERTIES>>& ReverbPresets() {
  BuildReverbPresets();
  return Presets();
}

}  // namespace gh

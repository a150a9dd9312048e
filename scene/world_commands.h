#pragma once
// World-module commands and settings that live outside any world.
#include "platform/object.h"

namespace gh {

class TWorld;

// A new world, which becomes the current world. Loads the physics and the audio
// library first (each once per process); when one cannot be loaded the failure is
// logged (and, for audio, shown to the user) and there is no world: Null.
Ref<TWorld> CreateWorld();
// The current world, or Null.
TWorld* CurrentWorld();
// Solver quality of new worlds and of every later world update.
int SetPhysicsQuality(int quality);

}  // namespace gh

#pragma once
// World-module commands and settings that live outside any world.
#include "platform/object.h"

namespace gh {

class TWorld;

// A new world, which becomes the current world; Null when the physics or audio
// library cannot be loaded (reported by the libraries' loaders).
Ref<TWorld> CreateWorld();
// The current world, or Null.
TWorld* CurrentWorld();
// Solver quality of new worlds and of every later world update.
int SetPhysicsQuality(int quality);

}  // namespace gh

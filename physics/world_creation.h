#pragma once
// CreateWorld: a world together with the libraries it needs. It lives in the physics
// layer, above the scene graph, because it loads the physics library and gives the
// world its physics part (physics/world_physics.h) before the world is made.
#include "platform/object.h"

namespace gh {

class TWorld;

// A new world, which becomes the current world. Loads the physics and the audio
// library first (each once per process); when one cannot be loaded the failure is
// logged (and, for audio, shown to the user) and there is no world: Null.
Ref<TWorld> CreateWorld();

}  // namespace gh

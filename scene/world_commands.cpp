#include "scene/world_commands.h"

#include "foundation/engine_globals.h"
#include "scene/world.h"

namespace gh {

Ref<TWorld> currentworld;
int physicsquality = 1;

Ref<TWorld> CreateWorld() {
  // The physics and audio libraries are loaded here once they exist; a failed load
  // gives Null without a world.
  return New<TWorld>();
}

TWorld* CurrentWorld() { return currentworld.get(); }

int SetPhysicsQuality(int quality) {
  physicsquality = quality;
  return 0;
}

}  // namespace gh

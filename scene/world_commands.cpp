#include "scene/world_commands.h"

#include "audio/openal_library.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "platform/message_box.h"
#include "scene/world.h"

namespace gh {

Ref<TWorld> currentworld;
int physicsquality = 1;

Ref<TWorld> CreateWorld() {
  if (!LoadNewton()) {
    AppLog("Failed to initialize Newton.", kLogWarning);
    return nullptr;
  }
  if (!LoadOpenAL()) {
    AppLog("Failed to initialize OpenAL.", kLogWarning);
    Notify("OpenAL is not installed.", 1);
    return nullptr;
  }
  return New<TWorld>();
}

TWorld* CurrentWorld() { return currentworld.get(); }

int SetPhysicsQuality(int quality) {
  physicsquality = quality;
  return 0;
}

}  // namespace gh

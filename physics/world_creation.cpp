/*
 * Makes a world only once both the physics library and the audio library have loaded. If either
 * fails, the failure is logged (the audio failure is also shown to the user) and Null is returned.
 */
#include "physics/world_creation.h"

#include "audio/openal_library.h"
#include "foundation/log.h"
#include "physics/physics_library.h"
#include "physics/world_physics.h"
#include "platform/message_box.h"
#include "scene/world.h"

namespace gh {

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

}  // namespace gh

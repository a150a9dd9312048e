#include "foundation/engine_globals.h"

#include "scene/body_hooks.h"
#include "scene/render_hooks.h"
#include "scene/world_physics_hooks.h"

namespace gh {

int frustumtestflag = 1;
int worldupdating = 0;
int CullTick = 0;
int occlusioncullingenabled = 1;
int debugscenegraph = 0;

BodyHooks& SceneBodyHooks() {
  static BodyHooks hooks;
  return hooks;
}

WorldPhysicsHooks& TheWorldPhysics() {
  static WorldPhysicsHooks hooks;
  return hooks;
}

RenderHooks& SceneRenderHooks() {
  static RenderHooks hooks;
  return hooks;
}

}  // namespace gh

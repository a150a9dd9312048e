#include "foundation/engine_globals.h"

#include "scene/render_hooks.h"

namespace gh {

int frustumtestflag = 1;
int worldupdating = 0;
int CullTick = 0;
int occlusioncullingenabled = 1;
int debugscenegraph = 0;

RenderHooks& SceneRenderHooks() {
  static RenderHooks hooks;
  return hooks;
}

}  // namespace gh

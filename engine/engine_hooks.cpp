#include "engine/engine_hooks.h"

#include "assets/material.h"
#include "assets/shader.h"
#include "audio/sound.h"
#include "physics/world_physics.h"
#include "render/renderer_startup.h"
#include "render/shader_values.h"
#include "scene/world_hooks.h"
#include "script/hook_calls.h"

namespace gh {

void InstallEngineHooks() {
  InstallWorldPhysics();
  InstallScriptHooks();
  TheWorldHooks().startRenderer = InitRender;
  TheWorldHooks().collectSources = &TSource::CollectGarbage;
  InstallMaterialHooks();
  InstallShaderHooks();
  InstallRenderShaderHooks();
}

}  // namespace gh

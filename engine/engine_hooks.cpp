#include "engine/engine_hooks.h"

#include "assets/asset_hooks.h"
#include "assets/material.h"
#include "assets/mesh_pick.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "audio/sound.h"
#include "net/entity_records.h"
#include "physics/controller.h"
#include "physics/world_physics.h"
#include "render/draw2d.h"
#include "render/renderer_startup.h"
#include "render/shader_values.h"
#include "scene/world_hooks.h"
#include "script/hook_calls.h"

namespace gh {

namespace {

// Character controllers travel over the network by their height and radius.
void InstallNetworkControllers() {
  NetEntityKinds& kinds = NetworkEntityKinds();
  kinds.controllersize = [](TEntity* entity, float& height, float& radius) {
    auto* c = DownCast<TController>(entity);
    if (!c) return false;
    height = c->height;
    radius = c->radius;
    return true;
  };
  kinds.createcontroller = [](float height, float radius, float stepheight, float maxslope, float crouchheight) {
    return Ref<TEntity>(CreateController(height, radius, stepheight, maxslope, crouchheight));
  };
}

}  // namespace

void InstallEngineHooks() {
  InstallNetworkControllers();
  InstallWorldPhysics();
  InstallScriptHooks();
  InstallAssetHooks();
  InstallPicking();
  TheWorldHooks().startRenderer = InitRender;
  TheWorldHooks().collectSources = &TSource::CollectGarbage;
  InstallMaterialHooks();
  InstallShaderHooks();
  InstallRenderShaderHooks();
  TheTextureHooks().drawImage = DrawImage;
}

}  // namespace gh

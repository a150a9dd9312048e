#include "engine/engine_hooks.h"

#include "assets/asset_hooks.h"
#include "assets/material.h"
#include "assets/mesh_pick.h"
#include "assets/model.h"
#include "assets/model_reference.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "audio/sound.h"
#include "net/entity_records.h"
#include "physics/controller.h"
#include "physics/world_physics.h"
#include "platform/filesystem.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/light_commands.h"
#include "render/renderer_hooks.h"
#include "render/renderer_startup.h"
#include "render/scene_hooks.h"
#include "render/shader_values.h"
#include "scene/world_hooks.h"
#include "script/hook_calls.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"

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

// Models travel over the network by the name of their file; the other end loads that
// name from its own files.
void InstallNetworkModels() {
  NetEntityKinds& kinds = NetworkEntityKinds();
  kinds.modelfile = [](TEntity* entity) {
    auto* m = DownCast<TModel>(entity);
    return m && m->reference ? StripDir(m->reference->path) : std::string();
  };
  kinds.loadmodel = [](const std::string& path) { return Ref<TEntity>(LoadModel(path, nullptr)); };
}

}  // namespace

void InstallEngineHooks() {
  InstallNetworkControllers();
  InstallNetworkModels();
  InstallWorldPhysics();
  InstallScriptHooks();
  InstallAssetHooks();
  InstallPicking();
  TheWorldHooks().startRenderer = InitRender;
  TheWorldHooks().collectSources = &TSource::CollectGarbage;
  InstallMaterialHooks();
  InstallShaderHooks();
  InstallRenderShaderHooks();
  InstallRenderSceneHooks();
  InstallCameraHooks();
  InstallLightHooks();
  TheTextureHooks().drawImage = DrawImage;
  InstallTerrainHooks();
  // The water reflection lowers the terrains' detail while it renders.
  TheRendererHooks().terrainDetail = TerrainDetail;
}

}  // namespace gh

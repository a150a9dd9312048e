#include "engine/engine_hooks.h"

#include "assets/asset_hooks.h"
#include "assets/material.h"
#include "assets/mesh_pick.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/light_commands.h"
#include "render/renderer_hooks.h"
#include "render/renderer_startup.h"
#include "render/scene_hooks.h"
#include "render/shader_values.h"
#include "scene/world_hooks.h"
#include "script/script_answers.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"

namespace gh {

void ConnectScriptAnswers() {
  static ScriptAnswers scripts;
  ScriptBoundary::Set(&scripts);
}

void InstallEngineHooks() {
  ConnectScriptAnswers();
  InstallAssetHooks();
  InstallPicking();
  TheWorldHooks().startRenderer = InitRender;
  InstallMaterialHooks();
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

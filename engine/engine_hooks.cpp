#include "engine/engine_hooks.h"

#include "assets/asset_hooks.h"
#include "assets/material.h"
#include "assets/mesh_pick.h"
#include "assets/shader.h"
#include "render/light_commands.h"
#include "render/renderer_hooks.h"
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
  InstallMaterialHooks();
  InstallLightHooks();
  InstallTerrainHooks();
  // The water reflection lowers the terrains' detail while it renders.
  TheRendererHooks().terrainDetail = TerrainDetail;
}

}  // namespace gh

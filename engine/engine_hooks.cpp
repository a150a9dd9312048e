#include "engine/engine_hooks.h"

#include "assets/asset_hooks.h"
#include "assets/material.h"
#include "assets/mesh_pick.h"
#include "assets/shader.h"
#include "script/script_answers.h"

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
}

}  // namespace gh

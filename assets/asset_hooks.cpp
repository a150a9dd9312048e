/*
 * Fills the engine's hook tables with plain functions that forward to the asset layer. Animation
 * file loading and conversion go to the animation hooks, model level of detail and render hooks to
 * the group walk, and collision scripts to the world. Model loading, key locking and fixing go to
 * the scene file hooks. The model forwarders down-cast the entity to TModel and give a default
 * when it is not one: 1 for the render hook, 0 otherwise. InstallAssetHooks only assigns function
 * pointers, so repeated calls leave the same tables.
 */
#include "assets/asset_hooks.h"

#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "assets/model.h"
#include "scene/animation.h"
#include "scene/group.h"
#include "scene/scene_file.h"
#include "scene/world_hooks.h"
#include "scene/world.h"

namespace gh {

namespace {

// An animation file is read in the loading world, so that the tree that is copied from
// and freed again never passes through the caller's world.
Ref<TEntity> LoadAnimationTree(const std::string& path) {
  Ref<TWorld> previous = EnterLoadingWorld();
  // When entering gives no loading world, nothing is read and the hook returns null.
  if (!loadingworld) return nullptr;
  GMFLoad load;
  load.animationOnly = true;
  Ref<TMesh> tree;
  try {
    tree = LoadGMFMesh(path, load);
  } catch (...) {
    LeaveLoadingWorld(previous);
    throw;
  }
  LeaveLoadingWorld(previous);
  return tree;
}

TModel* AsModel(TEntity* e) { return DownCast<TModel>(e); }

int UpdateModelLOD(TEntity* e, CullCamera* camera) {
  TModel* model = AsModel(e);
  return model ? model->UpdateLODOnce(camera) : 0;
}

int ModelRenderHook(TEntity* e, CullCamera* camera) {
  TModel* model = AsModel(e);
  // A non-model answers 1 here, where the other forwarders answer 0.
  return model ? model->RenderHook(camera) : 1;
}

int UseCollisionScript(TEntity* e) {
  TModel* model = AsModel(e);
  return model ? model->UseCollisionScript() : 0;
}

int RunCollisionScript(TEntity* e, TEntity* other, TVec3* position, TVec3* normal, TVec3* force, float speed) {
  TModel* model = AsModel(e);
  return model ? model->RunCollisionScript(other, position, normal, force, speed) : 0;
}

Ref<TEntity> LoadPlacedModel(const std::string& path, const Mat4f& placement) {
  Ref<TMat4> m = New<TMat4>(placement);
  return LoadModel(path, nullptr, m.get());
}

// Any nonzero lock, such as 2, locks the keys; 0 unlocks them.
void LockModelKeys(TEntity* e, int lock) {
  if (TModel* model = AsModel(e)) lock ? model->LockKeys() : model->UnlockKeys();
}

void FixModel(TEntity* e) {
  if (TModel* model = AsModel(e)) model->Fix();
}

}  // namespace

void InstallAssetHooks() {
  AnimationFileHooks& animation = TheAnimationFileHooks();
  animation.loadAnimationTree = LoadAnimationTree;
  // The FBX and DAE converters are assigned directly, with no wrapper in between.
  animation.convertFBXToGMF = ConvertFBXToGMF;
  animation.convertDAEToGMF = ConvertDAEToGMF;
  GroupModelHooks& group = SceneGroupModelHooks();
  group.updateLOD = UpdateModelLOD;
  group.renderHook = ModelRenderHook;
  WorldHooks& world = TheWorldHooks();
  world.useCollisionScript = UseCollisionScript;
  world.runCollisionScript = RunCollisionScript;
  SceneFileHooks& scenes = TheSceneFileHooks();
  scenes.loadModel = LoadPlacedModel;
  scenes.lockKeys = LockModelKeys;
  scenes.fix = FixModel;
}

}  // namespace gh

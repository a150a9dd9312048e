/*
 * Implements the asset boundary by down-casting the engine's entity or object to the asset type
 * that can answer, then forwarding the call. A member whose argument is not that type does nothing
 * and returns 0, false or null. Model loading wraps the plain placement matrix in a TMat4 object
 * for the loader. Animation trees are read inside the loading world, which is left again both on
 * success and when the read throws.
 */
#include "assets/asset_answers.h"

#include "assets/gmf_mesh.h"
#include "assets/material.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "assets/mesh_surface_pick.h"
#include "assets/model.h"
#include "scene/world.h"

namespace gh {

void AssetAnswers::UpdateModelLOD(TEntity* model, CullCamera* camera) {
  if (auto* m = DownCast<TModel>(model)) m->UpdateLODOnce(camera);
}

void AssetAnswers::RunModelDrawScripts(TEntity* model, CullCamera* camera) {
  if (auto* m = DownCast<TModel>(model)) m->RenderHook(camera);
}

bool AssetAnswers::UsesCollisionScript(TEntity* model) {
  auto* m = DownCast<TModel>(model);
  return m && m->UseCollisionScript() != 0;
}

void AssetAnswers::RunCollisionScript(TEntity* model, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                                      float speed) {
  if (auto* m = DownCast<TModel>(model)) m->RunCollisionScript(other, position, normal, force, speed);
}

void AssetAnswers::UpdateAffectedLights(TEntity* mesh) {
  if (auto* m = DownCast<TMesh>(mesh)) m->UpdateAffectedLights();
}

// Sort order and overlay flag come from the material's reference record. Without a material or
// record the answer is 0 and *overlay is left untouched.
int AssetAnswers::MaterialZSort(Object* material, int* overlay) {
  auto* m = DownCast<TMaterial>(material);
  if (!m || !m->reference) return 0;
  if (overlay) *overlay = m->reference->overlay;
  return m->reference->zsort;
}

int AssetAnswers::PickMesh(TEntity* mesh) { return PickMeshSurfaces(mesh); }

// An animation file is read in the loading world, so that the tree that is copied from
// and freed again never passes through the caller's world.
Ref<TEntity> AssetAnswers::LoadAnimationTree(const std::string& path) {
  Ref<TWorld> previous = EnterLoadingWorld();
  // When entering gives no loading world, nothing is read and the result is null.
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

int AssetAnswers::ConvertFBXToGMF(const std::string& path) { return gh::ConvertFBXToGMF(path); }
int AssetAnswers::ConvertDAEToGMF(const std::string& path) { return gh::ConvertDAEToGMF(path); }

Ref<TEntity> AssetAnswers::LoadModel(const std::string& path, const Mat4f& placement) {
  // The loader takes the placement as a TMat4 object, made here from the plain matrix; the second
  // loader argument is passed as null.
  Ref<TMat4> m = New<TMat4>(placement);
  return gh::LoadModel(path, nullptr, m.get());
}

void AssetAnswers::LockModelKeys(TEntity* model, bool lock) {
  if (auto* m = DownCast<TModel>(model)) lock ? m->LockKeys() : m->UnlockKeys();
}

void AssetAnswers::FixModel(TEntity* model) {
  if (auto* m = DownCast<TModel>(model)) m->Fix();
}

}  // namespace gh

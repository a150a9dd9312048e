#include "assets/asset_hooks.h"

#include "assets/gmf_mesh.h"
#include "assets/mesh.h"
#include "assets/mesh_loading.h"
#include "scene/animation.h"
#include "scene/world.h"

namespace gh {

namespace {

// An animation file is read in the loading world, so that the tree that is copied from
// and freed again never passes through the caller's world.
Ref<TEntity> LoadAnimationTree(const std::string& path) {
  Ref<TWorld> previous = EnterLoadingWorld();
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

}  // namespace

void InstallAssetHooks() {
  AnimationFileHooks& animation = TheAnimationFileHooks();
  animation.loadAnimationTree = LoadAnimationTree;
  animation.convertFBXToGMF = ConvertFBXToGMF;
  animation.convertDAEToGMF = ConvertDAEToGMF;
}

}  // namespace gh

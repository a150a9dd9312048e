#pragma once
// The asset layer's answers to what the layers below it ask (scene/asset_boundary.h).
// The engine start-up connects them; tests and benchmarks that load models or pick
// meshes without it use them with test::UseAnswers, and stand-ins derive from them to
// replace a member or two over the real ones.
#include "scene/asset_boundary.h"

namespace gh {

class AssetAnswers : public AssetBoundary {
public:
  void UpdateModelLOD(TEntity* model, CullCamera* camera) override;
  void RunModelDrawScripts(TEntity* model, CullCamera* camera) override;

  bool UsesCollisionScript(TEntity* model) override;
  void RunCollisionScript(TEntity* model, TEntity* other, TVec3* position, TVec3* normal, TVec3* force,
                          float speed) override;
  void UpdateAffectedLights(TEntity* mesh) override;
  int MaterialZSort(Object* material, int* overlay) override;

  int PickMesh(TEntity* mesh) override;

  Ref<TEntity> LoadAnimationTree(const std::string& path) override;
  int ConvertFBXToGMF(const std::string& path) override;
  int ConvertDAEToGMF(const std::string& path) override;
  Ref<TEntity> LoadModel(const std::string& path, const Mat4f& placement) override;
  void LockModelKeys(TEntity* model, bool lock) override;
  void FixModel(TEntity* model) override;
};

}  // namespace gh

#pragma once
// What the layers below the assets (the scene graph and physics) ask of them: models in
// the group walk, model collision scripts, moved meshes' lights, a material's sort
// flags, a pick's mesh surfaces, animation files and the models of scene files.
// assets/asset_answers.h answers it; the engine start-up connects the answers
// (engine/engine_boundaries.cpp). Until then the defaults answer "no assets": models
// choose no level and draw no script, no model handles collisions, no material sorts,
// meshes are never hit, and no model or animation file loads.
#include <string>

#include "math/matrix.h"
#include "platform/object.h"

namespace gh {

class CullCamera;
class TEntity;
class TVec3;

class AssetBoundary {
public:
  // The answers connected now; the defaults while none are.
  static AssetBoundary& Get();
  // Connects answers (nullptr: the defaults again). They must outlive their use.
  static void Set(AssetBoundary* answers);

  virtual ~AssetBoundary() = default;

  // ---- The group walk (models seen by a camera that is no light) --------------------
  // The model chooses its level of detail for the camera, once per world render.
  // Default: no level changes.
  virtual void UpdateModelLOD(TEntity* /*model*/, CullCamera* /*camera*/) {}
  // The model's script "DrawEach" runs with the camera, and "Draw" once per render.
  // Default: no script runs.
  virtual void RunModelDrawScripts(TEntity* /*model*/, CullCamera* /*camera*/) {}

  // ---- The world update and render -------------------------------------------------
  // Whether the model's script handles collisions ("Collision"), so that the contacts
  // are recorded for it. Default: false.
  virtual bool UsesCollisionScript(TEntity* /*model*/) { return false; }
  // The model script's "Collision" with the other entity and the contact. Default:
  // nothing runs.
  virtual void RunCollisionScript(TEntity* /*model*/, TEntity* /*other*/, TVec3* /*position*/, TVec3* /*normal*/,
                                  TVec3* /*force*/, float /*speed*/) {}
  // A mesh that moved (or is seen for the first time) since the last render finds the
  // lights that reach it again. Default: its lights stay as they are.
  virtual void UpdateAffectedLights(TEntity* /*mesh*/) {}
  // A material's zsort flag (1: an entity painted with it goes to the camera's sorted
  // pass), with its overlay flag written to `overlay`. Default: 0, overlay untouched.
  virtual int MaterialZSort(Object* /*material*/, int* /*overlay*/) { return 0; }

  // ---- Picks -----------------------------------------------------------------------
  // The surfaces of a mesh (class 1) against the pick state's segment in the mesh's
  // space, each hit recorded with SetPickResult; 0 ends the pick (first-hit mode), 1
  // goes on. Default: 1, the mesh is never hit.
  virtual int PickMesh(TEntity* /*mesh*/) { return 1; }

  // ---- Files -----------------------------------------------------------------------
  // LoadAnimation's file: the entity tree of a model file read without its surfaces and
  // materials (bones, nodes and keys only), or Null when the file gives nothing; the
  // caller frees the tree. Default: Null (defined in the .cpp, where TEntity is whole).
  virtual Ref<TEntity> LoadAnimationTree(const std::string& path);
  // The converters of other model formats to GMF files: 1 when a usable ".gmf" file
  // exists beside the input afterwards. Default: 0, no converter.
  virtual int ConvertFBXToGMF(const std::string& /*path*/) { return 0; }
  virtual int ConvertDAEToGMF(const std::string& /*path*/) { return 0; }
  // A scene file's model block: LoadModel(path, no parent, placement) in the current
  // world, or Null. Default: Null, every model block fails as a model that cannot be
  // loaded (defined in the .cpp).
  virtual Ref<TEntity> LoadModel(const std::string& path, const Mat4f& placement);
  // LockKeys (lock true) and UnlockKeys (false) around the writes of a block's keys.
  // Default: nothing.
  virtual void LockModelKeys(TEntity* /*model*/, bool /*lock*/) {}
  // Fix: the model's current pose becomes its reset pose and its script's "Reset" runs.
  // Default: nothing.
  virtual void FixModel(TEntity* /*model*/) {}
};

}  // namespace gh

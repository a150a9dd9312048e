#pragma once
// TModel (class code 4): a physics body whose visible geometry is one of several levels
// of detail shared, through a TModelRef, with every model loaded from the same file, and
// which carries a Lua script object whose functions the engine calls (hooks).
//
// Levels: the model holds a copy of every level; the current one is attached and shown,
// the others stay hidden and detached. The level is chosen once per world render tick
// by the distance to the camera against the reference's first eight switching distances
// (20, 40, 80, ... by default; a model farther than all of them, or with more levels,
// shows its last level), shifted by the ModelDetail bias.
//
// Hooks, with their bits in the reference's scriptflags (a bit is cleared for every model
// of the reference the first time its call does not complete, and set again by
// ResetLua): 0x1 "SetKey"(key, value) -> 0 keeps the key unstored; 0x2 "GetKey"(key,
// value) -> the value; 0x10 "UpdateMatrix"; 0x20 "Collision"(entity, position, normal,
// force, speed); 0x40 "SetTarget"(target, index); 0x80 "ReceiveMessage"(message, extra);
// 0x100 "Reset"; 0x200 "LockKeys"; 0x400 "UnlockKeys"; 0x800 "Draw"(camera), once per
// render tick, its result ignored; 0x1000 "DrawEach"(camera), at every draw, -1 skips
// that draw. "Free", "Update" and "UpdatePhysics" have no bit.
#include <initializer_list>
#include <string>
#include <vector>

#include "physics/body.h"
#include "scene/script_boundary.h"

namespace gh {

class CullCamera;
class TModelRef;

// Final: the group calls its constructor makes are then surely the model's own.
class TModel final : public TBody {
  GH_OBJECT(TModel, TBody)

public:
  static constexpr int kHookSetKey = 0x1, kHookGetKey = 0x2, kHookUpdateMatrix = 0x10, kHookCollision = 0x20,
                       kHookSetTarget = 0x40, kHookReceiveMessage = 0x80, kHookReset = 0x100, kHookLockKeys = 0x200,
                       kHookUnlockKeys = 0x400, kHookDraw = 0x800, kHookDrawEach = 0x1000;

  // In the current world: at the front of its models, in its root group, at the end of
  // its model update lists.
  TModel();
  ~TModel() override;

  Ref<TLink> modellink;     // in world.models
  Ref<TLink> instancelink;  // in reference.instances
  Ref<TModelRef> reference;
  Ref<TEntity> currentLODEntity;
  std::vector<Ref<TEntity>> LODEntity;  // this model's copy of each level
  int updateflag = 0;
  // The model's entries in the world's updatemodels and updatephysicsmodels lists (its
  // "Update" and "UpdatePhysics" scripts); TEntity's links of these names hold the
  // update callbacks and are other links.
  Ref<TLink> updatelink, updatephysicslink;
  Ref<TAABB> hierarchicalaabb;
  Ref<TLink> aabbupdatelink;
  int renderscriptticks = -348474;  // world render tick of the last "Draw" hook
  int updatelodticks = -12312;      // world render tick of the last level choice

  // ---- Overrides ------------------------------------------------------------------------
  int FreeOne() override;
  int RemoveFromGroup() override;
  int GetClass() override;
  int SendMessage_(const std::string& message, Object* extra, int delay) override;
  int SetOrder(int order, int recursive) override;
  int SetGroup(TGroup* group, int recursive) override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  int DoUpdateMatrixStuff() override;
  int SetKey(const std::string& key, const std::string& value) override;
  std::string GetKey(const std::string& key, const std::string& defaultValue) override;
  int Draw(CullCamera* camera, int flag) override;
  TEntity* FindChild(const std::string& name) override;
  int ClearAnimation() override;
  Ref<TEntity> Copy(int flag) override;
  bool CopyTakesKids() const override { return false; }  // an instance brings its own
  int SetShadowRange(float range, int recursive) override;
  int Paint(Object* material, int recursive) override;
  int SetShadowMode(int mode, int recursive) override;
  int SetColor(const float* p, int recursive) override;
  int SetCollisionType(int type, int recursive) override;
  int SetViewDistance(int viewClass, int recursive) override;
  int SetOcclusionMode(int mode, int recursive) override;
  int SetTarget(TEntity* target, int index) override;
  int Fix() override;

  // ---- Its own ---------------------------------------------------------------------------
  // The model keeps no hierarchical box: both do nothing.
  virtual int UpdateHierarchicalAABB(TAABB* box);
  virtual int AddToAABBUpdateList();
  // 1 while the "Collision" hook is answered.
  virtual int UseCollisionScript();
  // 1 to draw, 0 to skip this draw (a "DrawEach" that returned -1).
  virtual int RenderHook(CullCamera* camera);
  virtual int LockKeys();
  virtual int UnlockKeys();
  // Always 0.
  virtual int RunCollisionScript(TEntity* entity, TVec3* position, TVec3* normal, TVec3* force, float speed);
  // Calls the global Lua function of that name with the model: 1 when it ran.
  virtual int InvokeScript(const std::string& name);
  virtual int UpdateLOD(CullCamera* camera);
  // Sets the reference's switching distance of a level 0 to 7; other indices change nothing.
  virtual int SetLODDistance(float distance, int index);

  // The level choice the render walk makes once per world render tick.
  int UpdateLODOnce(CullCamera* camera);

private:
  // Runs a hook while its bit is set; clears the bit when the call does not complete.
  bool CallHook(int bit, const char* name, std::initializer_list<ScriptValue> args, ScriptValue* result);
  // Calls f on each level copy: up to the first empty slot (stops) or past them (skips).
  template <class F>
  void ForEachLevel(bool skipEmpty, F f);
};

// Loads a model: the file and its "lod<i>" files as levels, the ".phy" collision (built
// from the last level and saved when missing or damaged), the ".ini" keys and the ".lua"
// class. Returns a new model in the current world, or Null with a warning.
Ref<TModel> LoadModel(const std::string& path, TEntity* parent, TMat4* matrix = nullptr);

}  // namespace gh

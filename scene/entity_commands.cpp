/*
 * Module-level entity commands. Every command except EntityExists first passes its entity argument
 * through Use, which raises a script input error naming the command when the entity is Null. It
 * then forwards to one TEntity method or reads one field. Need does the same check for a
 * non-entity argument. The commands share no state, and each call is independent. Only the
 * distance pair, EntityQuat, CopyEntityKeys, EntityColor and UpdateEntityAABB do work of their own
 * beyond the check and the forward.
 */
#include "scene/entity_commands.h"

#include <cmath>

#include "audio/sound.h"
#include "math/scalar.h"
#include "scene/entity.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

// Turns the pointer into a reference for the forwarding call; the command name goes into the
// message so the script sees which call received Null.
TEntity& Use(TEntity* entity, const char* command) {
  if (!entity) ScriptInputError(std::string(command) + ": the entity is Null");
  return *entity;
}

// Generic over the argument type; `what` names the argument in the message, so EntityColor with a
// Null colour reports "EntityColor: the colour is Null".
template <class T>
const T& Need(T* value, const char* command, const char* what) {
  if (!value) ScriptInputError(std::string(command) + ": the " + what + " is Null");
  return *value;
}

}  // namespace

int FreeEntity(TEntity* entity) { return Use(entity, "FreeEntity").Free(); }

Ref<TEntity> CopyEntity(TEntity* entity, int recursive) { return Use(entity, "CopyEntity").Copy(recursive); }

// Deliberately unchecked: Null is a legal question here and answers 0 instead of raising an error.
int EntityExists(TEntity* entity) { return entity ? entity->valid : 0; }

// Both arguments are checked under the name "EntityDistance", so EntityDistance reports errors
// under its own name. World positions (3,4,0) and (0,0,0) give 25.
float EntityDistanceSquared(TEntity* a, TEntity* b) {
  Vec3f d = Use(a, "EntityDistance").WorldPosition() - Use(b, "EntityDistance").WorldPosition();
  return d.LengthSquared();
}

// Square root of the squared distance: 25 becomes 5.
float EntityDistance(TEntity* a, TEntity* b) { return std::sqrt(EntityDistanceSquared(a, b)); }

// The camera is checked before the entity, so a call with both Null reports the camera.
int EntityCulled(TEntity* entity, CullCamera* camera) {
  if (!camera) ScriptInputError("EntityCulled: the camera is Null");
  return Use(entity, "EntityCulled").Culled_(camera);
}

int PositionEntity(TEntity* entity, TVec3* position, int global) {
  return Use(entity, "PositionEntity").SetPosition_(position, global);
}

Ref<TVec3> EntityPosition(TEntity* entity, int global) { return Use(entity, "EntityPosition").GetPosition(global); }

int RotateEntity(TEntity* entity, TVec3* angles, int global) {
  return Use(entity, "RotateEntity").SetRotation_(angles, global);
}

Ref<TVec3> EntityRotation(TEntity* entity, int global) { return Use(entity, "EntityRotation").GetRotation(global); }

int ScaleEntity(TEntity* entity, TVec3* scale) { return Use(entity, "ScaleEntity").SetScale_(scale); }

Ref<TVec3> EntityScale(TEntity* entity) { return Use(entity, "EntityScale").GetScale(0); }

// The orientation is refreshed first so the quaternion field is current before it is copied into
// the returned TQuat.
Ref<TQuat> EntityQuat(TEntity* entity) {
  TEntity& e = Use(entity, "EntityQuat");
  e.RefreshLocalOrientation();
  return New<TQuat>(e.quaternion);
}

int MoveEntity(TEntity* entity, TVec3* move, int unscaled) { return Use(entity, "MoveEntity").Move_(move, unscaled); }

int TranslateEntity(TEntity* entity, TVec3* move, int global) {
  return Use(entity, "TranslateEntity").Translate_(move, global);
}

int TurnEntity(TEntity* entity, TVec3* angles, int global) { return Use(entity, "TurnEntity").Turn_(angles, global); }

int AlignToVector(TEntity* entity, TVec3* vector, int axis, float rate, float roll) {
  return Use(entity, "AlignToVector").AlignToVector_(vector, axis, rate, roll);
}

int PointEntity(TEntity* entity, TEntity* target, int axis, float rate, float roll) {
  if (!target) ScriptInputError("PointEntity: the target entity is Null");
  return Use(entity, "PointEntity").Point(target, axis, rate, roll);
}

int SetEntityMatrix(TEntity* entity, TMat4* matrix) { return Use(entity, "SetEntityMatrix").SetMatrix(matrix); }

Ref<TMat4> GetEntityMatrix(TEntity* entity) {
  Ref<TMat4> m = New<TMat4>();
  m->Set(Use(entity, "GetEntityMatrix").Matrix());
  return m;
}

int EntityParent(TEntity* entity, TEntity* parent, int keepglobal) {
  return Use(entity, "EntityParent").SetParent(parent, keepglobal);
}

// The command name is the field name, since the error comes from a field write. Passing 0 for
// keepglobal keeps the local transform.
int SetEntityParentField(TEntity* entity, TEntity* parent) { return Use(entity, "parent").SetParent(parent, 0); }

TEntity* GetParent(TEntity* entity) { return Use(entity, "GetParent").parent.get(); }

int CountChildren(TEntity* entity) { return Use(entity, "CountChildren").CountChildren(); }

TEntity* GetChild(TEntity* entity, int index) { return Use(entity, "GetChild").GetChild(index); }

TEntity* FindChild(TEntity* entity, const std::string& name) { return Use(entity, "FindChild").FindChild(name); }

int SetEntityKey(TEntity* entity, const std::string& key, const std::string& value) {
  return Use(entity, "SetEntityKey").SetKey(key, value);
}

std::string GetEntityKey(TEntity* entity, const std::string& key, const std::string& defaultValue) {
  return Use(entity, "GetEntityKey").GetKey(key, defaultValue);
}

// Both arguments are checked before anything changes. The target's class is read before its keys
// are replaced and written back afterwards. If the target had no class, the empty default is
// written back as its class.
int CopyEntityKeys(TEntity* source, TEntity* target) {
  TEntity& s = Use(source, "CopyEntityKeys");
  TEntity& t = Use(target, "CopyEntityKeys");
  std::string ownClass = t.GetKey("class", "");
  t.keys = s.keys;
  t.SetKey("class", ownClass);
  return 0;
}

int SendEntityMessage(TEntity* entity, const std::string& message, Object* extra, int delay) {
  return Use(entity, "SendEntityMessage").SendMessage_(message, extra, delay);
}

int EntityType(TEntity* entity, int type, int recursive) {
  return Use(entity, "EntityType").SetCollisionType(type, recursive);
}

// The stored collision type is passed through TruncToInt to give the integer the script sees.
int GetEntityType(TEntity* entity) { return TruncToInt(Use(entity, "GetEntityType").collisiontype); }

// The colour is checked before the entity. Its x, y, z and w are packed into a four-float array,
// and the 0 passed to SetColor makes the change non-recursive.
int EntityColor(TEntity* entity, TVec4* color) {
  const TVec4& c = Need(color, "EntityColor", "colour");
  const float p[4] = {c.x, c.y, c.z, c.w};
  return Use(entity, "EntityColor").SetColor(p, 0);
}

// Each call returns a new TVec4 built from the entity's current colour value.
Ref<TVec4> GetEntityColor(TEntity* entity) { return New<TVec4>(Use(entity, "GetEntityColor").ColorValue()); }

int EntityOrder(TEntity* entity, int order, int recursive) {
  return Use(entity, "EntityOrder").SetOrder(order, recursive);
}

int EntityViewRange(TEntity* entity, int viewClass, int recursive) {
  return Use(entity, "EntityViewRange").SetViewDistance(viewClass, recursive);
}

int PaintEntity(TEntity* entity, Object* material, int recursive) {
  return Use(entity, "PaintEntity").Paint(material, recursive);
}

Object* GetEntityMaterial(TEntity* entity) { return Use(entity, "GetEntityMaterial").material.get(); }

int EntityShadowRange(TEntity* entity, float range, int recursive) {
  return Use(entity, "EntityShadowRange").SetShadowRange(range, recursive);
}

int EntityShadowMode(TEntity* entity, int mode, int recursive) {
  return Use(entity, "EntityShadowMode").SetShadowMode(mode, recursive);
}

int EntityOcclusionMode(TEntity* entity, int mode, int recursive) {
  return Use(entity, "EntityOcclusionMode").SetOcclusionMode(mode, recursive);
}

int HideEntity(TEntity* entity) { return Use(entity, "HideEntity").Hide(); }

int ShowEntity(TEntity* entity) { return Use(entity, "ShowEntity").Show(); }

int EntityHidden(TEntity* entity) { return Use(entity, "EntityHidden").Hidden(); }

int SetEntityUserData(TEntity* entity, Object* data) {
  Use(entity, "SetEntityUserData").userdata = data;
  return 0;
}

Object* GetEntityUserData(TEntity* entity) { return Use(entity, "GetEntityUserData").userdata.get(); }

int GetEntityClass(TEntity* entity) { return Use(entity, "GetEntityClass").GetClass(); }

// A new TAABB is made on every call and set from the value of the entity's aabb.
Ref<TAABB> GetEntityAABB(TEntity* entity) {
  Ref<TAABB> box = New<TAABB>();
  box->Set((Use(entity, "GetEntityAABB").aabb)->Value());
  return box;
}

int SetEntityGroup(TEntity* entity, TGroup* group) { return Use(entity, "SetEntityGroup").SetGroup(group, 0); }

TGroup* GetEntityGroup(TEntity* entity) { return Use(entity, "GetEntityGroup").group.get(); }

int SetEntityTarget(TEntity* entity, TEntity* target, int index) {
  return Use(entity, "SetEntityTarget").SetTarget(target, index);
}

TEntity* GetEntityTarget(TEntity* entity, int index) { return Use(entity, "GetEntityTarget").GetTarget(index); }

int SetEntityWorld(TEntity* entity, TWorld* world) { return Use(entity, "SetEntityWorld").SetWorld(world); }

Ref<TSource> EmitSound(TEntity* entity, TSound* sound, float range, float volume, int loop) {
  return Use(entity, "EmitSound").EmitSound(sound, range, volume, loop);
}

// The id is passed through unchanged; SetCallback decides which callback kind the function is.
int SetEntityCallbackFunction(TEntity* entity, AnyEntityCallback function, int id) {
  return Use(entity, "SetEntityCallbackFunction").SetCallback(function, id);
}

// Non-zero flag runs UpdateAABB, zero runs UpdateLocalAABB; the result of whichever runs is
// returned.
int UpdateEntityAABB(TEntity* entity, int flag) {
  TEntity& e = Use(entity, "UpdateEntityAABB");
  return flag ? e.UpdateAABB() : e.UpdateLocalAABB();
}

}  // namespace gh

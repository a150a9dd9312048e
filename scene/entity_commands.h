#pragma once
// The module-level entity commands: each takes the entity first and forwards to one
// TEntity operation or reads one field. A Null entity (other than for EntityExists)
// raises the runtime error naming the command.
#include <string>

#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "platform/object.h"
#include "scene/entity_callbacks.h"

namespace gh {

class CullCamera;
class TEntity;
class TGroup;
class TSound;
class TSource;
class TWorld;

int FreeEntity(TEntity* entity);
Ref<TEntity> CopyEntity(TEntity* entity, int recursive);
// 0 for Null, else the entity's valid flag (0 after Free).
int EntityExists(TEntity* entity);
float EntityDistance(TEntity* a, TEntity* b);
// Squared distance of the two world positions (distance sorting).
float EntityDistanceSquared(TEntity* a, TEntity* b);
// Culled, else OcclusionCulled.
int EntityCulled(TEntity* entity, CullCamera* camera);

int PositionEntity(TEntity* entity, TVec3* position, int global);
Ref<TVec3> EntityPosition(TEntity* entity, int global);
int RotateEntity(TEntity* entity, TVec3* angles, int global);
Ref<TVec3> EntityRotation(TEntity* entity, int global);
int ScaleEntity(TEntity* entity, TVec3* scale);
Ref<TVec3> EntityScale(TEntity* entity);
Ref<TQuat> EntityQuat(TEntity* entity);
int MoveEntity(TEntity* entity, TVec3* move, int unscaled);
int TranslateEntity(TEntity* entity, TVec3* move, int global);
int TurnEntity(TEntity* entity, TVec3* angles, int global);
int AlignToVector(TEntity* entity, TVec3* vector, int axis, float rate, float roll);
int PointEntity(TEntity* entity, TEntity* target, int axis, float rate, float roll);
int SetEntityMatrix(TEntity* entity, TMat4* matrix);
Ref<TMat4> GetEntityMatrix(TEntity* entity);

int EntityParent(TEntity* entity, TEntity* parent, int keepglobal);
// A script's write to the entity's `parent` field: re-parents as EntityParent does,
// keeping the local transform, so the kids lists stay whole.
int SetEntityParentField(TEntity* entity, TEntity* parent);
TEntity* GetParent(TEntity* entity);
int CountChildren(TEntity* entity);
TEntity* GetChild(TEntity* entity, int index);
TEntity* FindChild(TEntity* entity, const std::string& name);

int SetEntityKey(TEntity* entity, const std::string& key, const std::string& value);
std::string GetEntityKey(TEntity* entity, const std::string& key, const std::string& defaultValue);
// The target's keys become a copy of the source's; the target keeps its own "class".
int CopyEntityKeys(TEntity* source, TEntity* target);
int SendEntityMessage(TEntity* entity, const std::string& message, Object* extra, int delay);

int EntityType(TEntity* entity, int type, int recursive);
int GetEntityType(TEntity* entity);
// All four components of the colour (alpha from w); not recursive.
int EntityColor(TEntity* entity, TVec4* color);
Ref<TVec4> GetEntityColor(TEntity* entity);
int EntityOrder(TEntity* entity, int order, int recursive);
int EntityViewRange(TEntity* entity, int viewClass, int recursive);
// The material is a TMaterial or Null (TEntity::material).
int PaintEntity(TEntity* entity, Object* material, int recursive);
Object* GetEntityMaterial(TEntity* entity);
int EntityShadowRange(TEntity* entity, float range, int recursive);
int EntityShadowMode(TEntity* entity, int mode, int recursive);
int EntityOcclusionMode(TEntity* entity, int mode, int recursive);
int HideEntity(TEntity* entity);
int ShowEntity(TEntity* entity);
int EntityHidden(TEntity* entity);
int SetEntityUserData(TEntity* entity, Object* data);
Object* GetEntityUserData(TEntity* entity);
int GetEntityClass(TEntity* entity);
Ref<TAABB> GetEntityAABB(TEntity* entity);
int SetEntityGroup(TEntity* entity, TGroup* group);
TGroup* GetEntityGroup(TEntity* entity);
int SetEntityTarget(TEntity* entity, TEntity* target, int index);
TEntity* GetEntityTarget(TEntity* entity, int index);
int SetEntityWorld(TEntity* entity, TWorld* world);
Ref<TSource> EmitSound(TEntity* entity, TSound* sound, float range, float volume, int loop);

int SetEntityCallbackFunction(TEntity* entity, AnyEntityCallback function, int id);
// flag non-zero: UpdateAABB, else UpdateLocalAABB.
int UpdateEntityAABB(TEntity* entity, int flag);

}  // namespace gh

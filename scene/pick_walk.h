#pragma once
// Picking: which entity a line segment hits first, where, and on which triangle. A pick
// walks the current world's octree and then its terrains; each entity is tested with
// its recursive box, its children first, then its own box, and a mesh surface by
// surface in its local space with the collision-type rules. Every recorded hit moves the
// pick's end to itself, so later tests only accept nearer hits and the last hit
// recorded is the nearest.
//
// The forms: a segment (LinePick), an entity's +Z axis (EntityPick), a screen point of
// a camera (CameraPick), and the line-of-sight tests PointVisible and EntityVisible,
// which stop at the first hit. Each takes an optional filter: 0 for a mesh or terrain
// makes the pick ignore that entity. With no current world a pick hits nothing.
//
// The pick state is module-level and shared with the vegetation pick of the terrain and
// the physics casts (physics/body_pick.h): picks do not nest.
//
// Meshes, the collision-type table, terrains' vegetation and cameras are built above
// the scene graph; their parts of a pick are asked of the asset, physics, terrain and
// render boundaries. Without their answers that part hits nothing (without physics the
// collision table filters nothing).
#include "math/vector.h"
#include "platform/object.h"
#include "scene/pick_result.h"

namespace gh {

class TEntity;
class TVec3;

using PickFilter = int (*)(TEntity* entity);

inline constexpr float kPickParamStart = 8388610.0f;

struct PickState {
  Vec3f pickstart, pickend;  // the segment in world space; pickend moves to each hit
  int picktype = 0;          // collision type of the pick; 0 means any
  PickFilter pickfilter = nullptr;
  float pickradius = 0;               // handed to the ray casts
  Ref<TPick> pickresult;              // the nearest hit so far, or Null
  float pickparam = kPickParamStart;  // the nearest hit parameter of a physics ray cast
  int pickfirsthit = 0;               // 1: stop at the first hit
  int pickclosest = 1;                // handed to the ray casts: 1 closest hit, 0 any hit
};
PickState& ThePickState();

// The state of a new pick: its segment, type, filter and radius, no result yet. The
// first-hit and closest flags stay as they are.
void StartPick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter);

// Records a hit in pickresult (made at the first hit of a pick). surface is the
// TSurface hit, or Null.
void SetPickResult(TEntity* entity, Object* surface, const Vec3f& position, const Vec3f& normal, int triangle,
                   int vegetationIndex);
// The test of one entity and its subtree: 0 stops the whole walk, 1 goes on.
int PickEntity(TEntity* entity);

// The nearest hit or Null.
Ref<TPick> LinePick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter = nullptr);
Ref<TPick> LinePick(TVec3* p0, TVec3* p1, float radius, int collisiontype, PickFilter filter = nullptr);
// From the entity's world position along its world +Z axis for range units.
Ref<TPick> EntityPick(TEntity* entity, float range, float radius, int collisiontype, PickFilter filter = nullptr);
// Through a screen point (x, y, depth) of the camera: from the point at depth 0 (the
// camera's position in perspective) to its world point at that depth.
Ref<TPick> CameraPick(TEntity* camera, TVec3* point, float radius, int collisiontype, PickFilter filter = nullptr);
// 1 when nothing is hit between the two points (the first hit ends the test).
int PointVisible(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter = nullptr);
int PointVisible(TVec3* p0, TVec3* p1, float radius, int collisiontype, PickFilter filter = nullptr);
// PointVisible between the world positions of two entities, which are tested like any
// other.
int EntityVisible(TEntity* a, TEntity* b, float radius, int collisiontype, PickFilter filter = nullptr);

}  // namespace gh

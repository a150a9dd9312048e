#pragma once
// TGroup: a node of the hierarchy of entity groups each world keeps beside its octree.
// Every entity belongs to at most one group and is listed there by its class, so a
// group offers its entities class by class. A group keeps bounds over its content, can
// be hidden with its subtree, keeps per-camera occlusion queries, and offers two walks:
// the potentially visible entities for a camera and the entities meeting a box.
#include <vector>

#include "math/box.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "platform/list.h"
#include "platform/object.h"
#include "scene/camera_queries.h"

namespace gh {

class CullCamera;
class TEntity;
class TWorld;

class TGroup : public Object {
  GH_OBJECT(TGroup, Object)

public:
  // Visibility walk callback: (entity, extra) -> int.
  using VisibleEntityFn = int (*)(TEntity* entity, CullCamera* extra);
  // Box walk callback: (entity, extra) -> int.
  using EntityInBoxFn = int (*)(TEntity* entity, Object* extra);

  // A new group joins the current world's root group when that world has one.
  TGroup();
  ~TGroup() override;

  Ref<TAABB> aabb;       // bounds in world space; all zero when made
  Ref<TGroup> group;     // the parent group; Null for a root
  Ref<TLink> grouplink;  // in the parent's subgroups
  Ref<TList> subgroups;
  int _hidden = 0;
  Ref<Object> userdata;
  Ref<TList> entities, renderableentities;  // declared, unused by the group itself
  // One list per entity class, each filled by that class's AddToGroup.
  Ref<TList> meshes, emitters, models, bodies, terrains, bones, cameras, coronas, spotlights, pointlights,
      directionallights, listeners, pivots;
  Ref<TList> meshlayers;                       // only emptied by Free
  std::vector<Ref<TEntity>> meshes_, models_;  // declared; Free empties meshes_
  CameraQueries queries;                       // the query and activequery maps
  int isRoot = 0;
  int AABBAltered = 0, entitycount = 0, renderableentitycount = 0, lightcount = 0, meshcount = 0, modelcount = 0;
  int valid = 1;
  int altered = 0;  // 1 when the bounds must be recomputed
  int id = 0, tempID = 0, groupID = 0;

  // Dissolves the group: sub-groups are freed, listed entities move to their world's
  // root group (bones excepted).
  virtual int Free();
  virtual int Hide();
  virtual int Show();
  // 1 when this group or an ancestor is hidden.
  virtual int Hidden();
  // The deepest group of the subtree whose bounds contain the box, or Null.
  virtual TGroup* Find(TAABB* box);
  TGroup* Find(const AABBf& box);
  // Makes the group a child of parent (at the front of its subgroups). Raises the
  // runtime error, changing nothing, for the group itself or one of its descendants.
  virtual int SetGroup(TGroup* parent);
  virtual int AddGroup(TGroup* child);
  // Draws the bounds of the subtree's groups.
  virtual int Draw(CullCamera* camera);
  // Sets altered here and on every ancestor.
  virtual int Alter();
  // Recomputes the bounds of the altered groups of the subtree (the root keeps none).
  virtual int UpdateAABB();
  virtual int Culled(CullCamera* camera);
  // The entities of the classes chosen by flags (1 models and meshes, 0x10 terrains,
  // 0x100 coronas, 2 emitters) that may be visible to the camera.
  virtual int ForEachVisibleEntityDo(CullCamera* camera, VisibleEntityFn callback, CullCamera* extra, int flags);
  virtual int SetQuery(CullCamera* camera, OcclusionQuery* query, int which);
  virtual int PerformQuery(CullCamera* camera);
  virtual int OcclusionCulled(CullCamera* camera);
  virtual int ClearQueries(CullCamera* camera);
  virtual OcclusionQuery* GetQuery(CullCamera* camera, int which);
  // The valid, visible entities of the classes chosen by flags (class codes) whose own
  // box meets the given box, in a fixed class order, then the same in each sub-group
  // whose bounds meet it.
  virtual int ForEachEntityInAABBDo(TAABB* box, EntityInBoxFn callback, Object* extra, int flags);
  int ForEachEntityInAABBDo(const AABBf& box, EntityInBoxFn callback, Object* extra, int flags);

  // A new group, then SetGroup(parent) when parent is not Null.
  static Ref<TGroup> Create(TGroup* parent);

  AABBf Bounds() const { return aabb->Value(); }
};

// The two walks over the current world's root group.
int WorldForEachVisibleEntityDo(CullCamera* camera, TGroup::VisibleEntityFn callback, CullCamera* extra, int flags);
int WorldForEachEntityInAABBDo(const AABBf& box, TGroup::EntityInBoxFn callback, Object* extra, int flags);

}  // namespace gh

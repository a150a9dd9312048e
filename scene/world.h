#pragma once
// TWorld: the container of a scene. A world that is constructed becomes the current
// world; the first construction in a process brings the renderer up (and with it the
// global Lua state and the start-folder scripts).
//
// This holds the world's start-up core and its scene-graph part (entity lists, octree,
// root group; scene/world_entities.cpp). The physics world, Update and Render join it
// with the world and physics subsystems.
#include "math/vector.h"
#include "platform/list.h"
#include "platform/object.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"

namespace gh {

class TGroup;
class TOctreeNode;

class TWorld : public Object {
  GH_OBJECT(TWorld, Object)
public:
  TWorld();
  ~TWorld() override;

  // The renderer start-up, run by every world construction.
  static int initRender();

  // ---- Scene graph: entity lists, octree and groups (scene/world_entities.cpp) ---------
  Ref<TList> octreeupdatelist;  // roots waiting for octree placement; drained by UpdateOctree
  Ref<TOctreeNode> octree;
  Ref<TList> entitiesthatdonthavemodels, modelaabbupdatelist;
  Ref<TList> updatemodels, updatephysicsmodels;
  Ref<TList> updateentitygrouplist;
  Ref<TList> updatephysicsentities;  // entities with an update-physics callback (id 10)
  Ref<TList> ungroupedentities, ungroupedlights, ungroupedmeshes;
  Ref<TGroup> root;  // the root of the group hierarchy
  Ref<TList> emitsoundlist;  // entities with sound sources attached
  Ref<TVec3> size;           // a copy of the vector given to SetSize
  float nearcullrange = 50, mediumcullrange = 125, farcullrange = 500;
  // The entities by kind; `entities` holds every entity of the world.
  Ref<TList> entities, cameras, batches, emitters, bodies, terrains, meshes, meshlayers, lights,
      vehicles, activelights, listeners, coronas, models, animatedEntities, controllers, sprites,
      queriedentities;
  Ref<TList> updateentities;  // entities with an update callback (id 8)
  Ref<TList> islands, grounds;
  Ref<TList> queuedmessages;  // timed entity messages
  Ref<TList> lightupdatemap, cuedchannels, visibleentities, nodeupdatelist;
  int usescenegraph = 1;
  // Render counters the scene graph adds to (the render pass resets them).
  int renderticks = 0;
  int queriesperformed = 0, groupsrendered = 0, UpdatedGroups = 0;
  int stats_entitiesdrawn = 0;

  // Places every queued root that has something to render in the octree.
  virtual int UpdateOctree();
  // Frees every entity and empties the lists; the root group stays, its sub-groups go.
  virtual int Clear();
  // The world's extent: the octree is rebuilt over the largest component. A size that is
  // not finite and positive is refused with a warning.
  virtual int SetSize(TVec3* size);
  int SetSize(const Vec3f& size);
  // Cull ranges of view-distance classes 0 to 2; a change rebuilds the octree.
  virtual int SetCullRange(float nearRange, float mediumRange, float farRange);

private:
  void CreateSceneLists();
};

}  // namespace gh

#pragma once
// TWorld: the container of a scene. A world that is constructed becomes the current
// world; the first construction in a process brings the renderer up (and with it the
// global Lua state and the start-folder scripts).
//
// Its parts: construction (scene/world.cpp), the entity lists, octree and root group
// (scene/world_entities.cpp), the world update (scene/world_update.cpp) and the render
// pass (scene/world_render.cpp). The physics layer builds above the scene graph, so
// the world reaches its physics through its boundary (scene/physics_boundary.h): the
// physics world, the library steps, body synchronisation and collision dispatch are
// defined in physics/world_physics.cpp, the contact callbacks in
// physics/world_contacts.cpp.
#include <vector>

#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "math/vector.h"
#include "platform/list.h"
#include "platform/object.h"
#include "scene/physics_thread_slots.h"

// The physics library's handles (physics/layer/physics_api.h).
struct TNewtonBody;
struct TNewtonJoint;
struct TNewtonMaterial;
struct TNewtonWorld;

namespace gh {

class TEntity;
class TGroup;
class TOctreeNode;
class TPlane;

inline constexpr int kMaxActiveBodies = 100000;  // per physics thread slot and update

// The most physics steps one update takes: ten seconds of world time. A larger step
// (a script's 1e9, or a clock that jumped) would hold the program for as many steps.
inline constexpr int kMaxPhysicsStepsPerUpdate = 600;

// The number of physics steps an update of the given step takes, with the fraction of
// a step carried in the accumulator. A step of exactly 1 is one step and leaves the
// accumulator alone; a step that is not finite counts as 0; a count beyond
// kMaxPhysicsStepsPerUpdate is cut to it, the rest dropped and only the fraction carried.
int PhysicsStepsFor(float& step, float& accumulator);

class TWorld : public Object {
  GH_OBJECT(TWorld, Object)
public:
  TWorld();
  ~TWorld() override;

  // The renderer start-up, run by every world construction.
  static int initRender();
  // Declared for instance buffers, which the batches do without: they do nothing.
  static int CreateInstanceBuffer() { return 0; }
  static int DeleteInstanceBuffer() { return 0; }

  // ---- Scene graph: entity lists, octree and groups (scene/world_entities.cpp) ---------
  Ref<TList> octreeupdatelist;  // roots waiting for octree placement; drained by UpdateOctree
  Ref<TOctreeNode> octree;
  Ref<TList> entitiesthatdonthavemodels, modelaabbupdatelist;
  Ref<TList> updatemodels, updatephysicsmodels;
  Ref<TList> updateentitygrouplist;
  Ref<TList> updatephysicsentities;  // entities with an update-physics callback (id 10)
  Ref<TList> ungroupedentities, ungroupedlights, ungroupedmeshes;
  Ref<TGroup> root;          // the root of the group hierarchy
  Ref<TList> emitsoundlist;  // entities with sound sources attached
  Ref<TVec3> size;           // a copy of the vector given to SetSize
  float nearcullrange = 50, mediumcullrange = 125, farcullrange = 500;
  // The entities by kind; `entities` holds every entity of the world.
  Ref<TList> entities, cameras, batches, emitters, bodies, terrains, meshes, meshlayers, lights, vehicles,
      activelights, listeners, coronas, models, animatedEntities, controllers, sprites, queriedentities;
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

  // ---- Physics and the world update (scene/world_update.cpp, physics/world_physics.cpp)
  TNewtonWorld* newtonWorld = nullptr;  // the physics world; null without the library
  int NewtonDefaultGroupID = 0;
  Ref<TVec3> gravity;  // (0, -9.81, 0)
  int physicsPaused = 0;
  // Optional buoyancy provider: the fluid plane at a point. Nothing sets it.
  int (*SetBuoyancyHeight)(TVec3* point, TPlane* plane) = nullptr;
  float fluiddensity = 50;
  Ref<TPlane> fluidplane;  // the fluid surface, Null for none
  float fluidwaveamplitude = 0, fluidLinearViscosity = 0, fluidAngularViscosity = 0;
  // The bodies the library reported moving, per thread slot, from the first physics
  // step of one update to the first of the next: rows grow as needed up to
  // kMaxActiveBodies. Every entry is a TBody.
  std::vector<Ref<TEntity>> activebodiesarray[kPhysicsThreadSlots];
  int countActiveBodies[kPhysicsThreadSlots] = {};
  int LastUpdateActiveBodiesCount = 0;
  int updateticks = 0, updatePhysicsTicks = 0;
  int updatetime = 0, physicsTime = 0, physicscallbacktime = 0;  // milliseconds
  float lastUpdateWorldTime = 0, lastAccumulatedPhysicsSteps = 0;
  float accumulatedPhysicsSteps = 0;  // the fraction of a step carried between updates

  // ---- Render pass (scene/world_render.cpp) -----------------------------------------------
  int renderTime = 0, renderelements = 0;
  float stats_entitydrawtime = 0, stats_entityculltime = 0, stats_vegetationdrawtime = 0, stats_terraindrawtime = 0,
        stats_rendertime = 0, stats_octreeupdatetime = 0, stats_meshdrawtime = 0, stats_batchdrawtime = 0;
  int stats_batchesdrawn = 0, stats_lightsdrawn = 0;
  int BatchesDrawn = 0, MeshesDrawn = 0, BatchPassesDrawn = 0, TerrainSectorsDrawn = 0, LightsDrawn = 0,
      ShadowsDrawn = 0;
  // Meshes moved since the last render, re-associated with their lights by it.
  std::vector<Ref<TEntity>> meshupdatemap;
  int meshupdatecount = 0;
  Ref<TVec3> AmbientLight;  // (0.5, 0.5, 0.5)
  int ScenegraphTime = 0;

  virtual int Free();
  // The number of bodies recorded active, over all thread slots.
  virtual int ActiveBodies();
  virtual int GetRenderTicks();
  virtual int Render(int elements);
  virtual int SetGravity(TVec3* gravity);
  virtual int SetGravityf(float x, float y, float z);
  virtual int ResetPhysics();
  virtual int PausePhysics(int flag);
  // One world update; a step of 0 takes no physics step. Refused (a script error) while
  // this world's update runs already.
  virtual int Update(float step);
  virtual int ResumePhysics();
  virtual int RenderLights(Object* buffer);

  // The library's contact callbacks for every pair of bodies (physics/world_contacts.cpp).
  static int NewtonOnAABBOverlap(const TNewtonMaterial* material, const TNewtonBody* body0, const TNewtonBody* body1,
                                 int threadIndex);
  static int NewtonContactsProcess(const TNewtonJoint* contactJoint, float timestep, int threadIndex);
  static int NewtonContactProcess(const TNewtonMaterial* material, const TNewtonBody* body0, const TNewtonBody* body1,
                                  float timestep, int threadIndex);
  static int NewtonContactEnd(const TNewtonMaterial* material, const TNewtonBody* body0, const TNewtonBody* body1,
                              int threadIndex);
  // The world whose physics step runs, for the callbacks; null between steps.
  static TWorld* steppingworld;

  // Records a body that moved in a physics step; 0 when the thread's row is full.
  int RecordActiveBody(int thread, TEntity* body);
  // 1 while an update of this world runs.
  bool Updating() const { return updating_; }

private:
  void CreateSceneLists();
  void RunDeferredRequests();
  // What only the end of the world undoes: its octree and its physics world.
  void TakeApart();

  // True while the lists must stay as they are: the world updates or renders (nested
  // renders count).
  bool Busy() const { return updating_ || renders_ > 0; }

  bool updating_ = false;
  int renders_ = 0;
  // Free or Clear asked for from inside this world's update or render (a hook), done
  // when it ends.
  bool freeRequested_ = false, clearRequested_ = false;
};

}  // namespace gh

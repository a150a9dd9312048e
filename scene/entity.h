#pragma once
// TEntity: the base of every scene object (pivots, bones, meshes, models, bodies,
// terrains, cameras, lights, emitters...). It holds the local transform and the world
// matrix, the hierarchy, the boxes, visibility, keys, targets and callbacks, and its
// membership in the world's lists, its group and the octree.
//
// Every transform setter ends with UpdateMatrix(1); UpdateMatrix recomposes the children
// before its own DoUpdateMatrixStuff, SetMatrix does its follow-up work before the
// children. Many operations come in three forms: floats (SetPositionf), a script vector
// (SetPosition_) and the pointer form taking consecutive floats (SetPosition), which
// does the work and is what subclasses override.
//
// Operations that reach the entity's world (the transform setters, Show, SetParent,
// EmitSound, SetCallback with ids 8 and 10) raise the runtime error on a freed entity.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "math/box.h"
#include "math/box_watcher.h"
#include "math/matrix.h"
#include "math/quat.h"
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "math/vector.h"
#include "platform/list.h"
#include "platform/object.h"
#include "scene/animation.h"
#include "scene/camera_queries.h"
#include "scene/entity_callbacks.h"

namespace gh {

class CullCamera;
class ElevationSource;
class OcclusionQuery;
class TGroup;
class TOctreeNode;
class TWorld;

// Class codes returned by GetClass.
enum EntityClassCode {
  kClassMesh = 0x1,
  kClassEmitter = 0x2,
  kClassModel = 0x4,
  kClassBody = 0x8,
  kClassTerrain = 0x10,
  kClassBone = 0x40,
  kClassCamera = 0x80,
  kClassCorona = 0x100,
  kClassSpotLight = 0x200,
  kClassListener = 0x400,
  kClassPivot = 0x800,
  kClassPointLight = 0x2000,
  kClassDirectionalLight = 0x4000,
  kClassController = 0x10000,
};

// View-range classes: 0 to 3 choose a camera cull range; 4 is found by line picks only.
inline constexpr int kViewRangeClasses = 5;
// The stored class as the octree and the cull test use it: clamped to 0..4.
inline int ViewRangeClass(int viewdistance) {
  return viewdistance < 0 ? 0 : (viewdistance >= kViewRangeClasses ? kViewRangeClasses - 1 : viewdistance);
}

inline constexpr int kTargetSlots = 16;

// Creation commands take an optional parent: a freed one is refused (a script error)
// before anything is made, so the refused command leaves nothing behind.
void RequireLiveParent(TEntity* parent, const char* command);

// Every entity watches its recursive box: a change reaches the octree's copy.
class TEntity : public Object, public BoxWatcher {
  GH_OBJECT(TEntity, Object)

public:
  // Joins the current world (front of its entities, back of its octree queue); raises
  // the runtime error "No current world." when there is none.
  TEntity();
  ~TEntity() override;

  // ---- Read by every cull test and octree walk: kept together, first --------------------
  int _hidden = 0;
  int viewdistance = 1;  // the view-range class
  int cullticks = 0;     // the pass of the cached cull result
  int cullstate = 0;
  int cullaabb = 0;
  int recursiveaabbinvalidated = 1;
  // Whether the subtree headed here draws anything: the entity itself, or a kid whose
  // subtree does. Kept as a yes/no per level rather than a count per ancestor, so a
  // change stops at the first ancestor whose answer stays the same and attaching a leaf
  // to a deep chain costs constant time.
  int isrenderable = 0;         // the entity itself is drawn (set by the drawable classes)
  int renderablekids = 0;       // kids whose subtree draws something
  float shadowdistance = 0.0f;  // shadow range; 0 means unlimited
  Ref<TEntity> parent;
  Ref<TAABB> recursiveaabb;  // the world box of the entity and its renderable descendants

  // ---- Transform -------------------------------------------------------------------
  Ref<TVec3> position;  // relative to the parent (world space for a root)
  Ref<TVec3> rotation;  // Euler angles (pitch, yaw, roll) in degrees, kept beside the quaternion
  Quatf quaternion;     // the rotation the matrix is built from
  Ref<TVec3> scale;
  Ref<TMat4> mat;  // the world matrix
  int localOrientationChanged = 1;
  // A script has read or written the entity's fields since they were last found held by
  // nobody else: it may hold its vectors (position, rotation, scale; a body's velocity
  // and omega), so a step makes them at once instead of when next read.
  bool fieldsexposed = false;
  Ref<TMat4> lastRenderMatrix;  // where the shadow was last rendered (renderer)
  int fastAABBTForm = 1;

  // ---- Read by every physics step and world update of a moving body: kept together -----
  Ref<TWorld> world;
  Ref<TGroup> group;
  // The children, first to last: Null until the first is attached or a script reads the
  // entity's fields (most entities never have one). Engine code goes through Kids(),
  // HasKids(), FirstKidLink() and KidList().
  Ref<TList> kids;
  Ref<TLink> octreenodeupdatelink;  // in world.octreeupdatelist while waiting for placement
  Ref<TList> sources;               // sources started by EmitSound that have not stopped yet
  void* newtonBody = nullptr;       // the physics library's body handle
  float collisiontype = 0.0f;
  float usegravity = 1.0f;
  float mass = 0.0f;
  int valid = 1;
  int networked = 0;  // network synchronisation's (below)
  int (*collisionfilter)(TEntity* a, TEntity* b) = nullptr;
  int (*ContactProcessCallback)(void* contact, TEntity* a, TEntity* b, TVec3* position, TVec3* normal) = nullptr;
  EntityCollisionCallback CollisionCallback = nullptr;  // callback ids in entity_callbacks.h
  EntityCallback UpdateMatrixCallback = nullptr;

  // ---- Hierarchy (parent and renderablekids above) ------------------------------------------
  Ref<TLink> parentLink;
  int order = 0;
  Ref<TEntity> model;  // the model that owns this entity

  // ---- World membership --------------------------------------------------------------
  Ref<TLink> link;  // in world.entities
  Ref<TOctreeNode> octreenode;
  Ref<TLink> octreenodelink;
  int octreeviewclass = 0;  // the view-range class of the list it is filed in there
  int octreeslot = -1;      // its record in that list's packed copy (scene/octree_cull_index.h)
  // The links it joins the octree queue and a node's list with, kept for the next time:
  // entities that move every frame allocate none.
  Ref<TLink> octreeupdatespare, octreenodespare;
  Ref<TLink> nodeupdatelink;
  Ref<TLink> updatelink;         // in world.updateentities (callback id 8)
  Ref<TLink> updatephysicslink;  // in world.updatephysicsentities (callback id 10)
  Ref<TLink> emitsoundlistlink;  // in world.emitsoundlist while sources are attached
  Ref<TLink> grouplink;
  int groupindex = -1;
  int autogroup = 1;
  Ref<TLink> autogrouplink;
  int useSceneGraph = 0;
  int sceneGraphID = 0;
  Ref<TLink> querylink;
  int addedToUpdateList = 0;

  // ---- Visibility and culling -----------------------------------------------------------
  float hierarchalhidestate = 0.0f;
  float viewDistance1 = 0.0f;
  float viewDistance2 = 0.0f;
  int castshadows = 1;
  int rendercallbackticks = -64534;
  int queriesenabled = 0;
  CameraQueries queries;  // the query and activequery maps
  int ispickable = 0;

  // ---- Bounds -----------------------------------------------------------------------
  Ref<TAABB> localaabb;  // Null for entities without geometry
  Ref<TAABB> aabb;

  // ---- Appearance -------------------------------------------------------------------
  // Null until SetColor or a script reads the entity's fields, and white then; the kinds
  // that read it on every draw (lights, emitters, coronas) make it at once.
  Ref<TVec4> color;
  Vec4f ColorValue() const { return color ? color->Value() : Vec4f{1, 1, 1, 1}; }
  Vec4f specular{1, 1, 1, 1};
  Vec4f ambient{0, 0, 0, 0};
  // A TMaterial (assets/material.h). Materials build above the scene graph, which
  // only holds, copies and hands them on, so it keeps them as plain objects; scripts
  // can write nothing else here (the binding checks the declared class).
  Ref<Object> material;

  // ---- Keys and user data ---------------------------------------------------------------
  // Lower-cased keys, non-empty values. The kind's own "class" is not among them while it
  // is the one the kind gave itself (SetClassKey): GetKey answers it from a number.
  std::map<std::string, std::string> keys;
  std::unique_ptr<std::map<std::string, Ref<Object>>> objects;  // made by the first SetObject
  Ref<Object> userdata, userdata1, userdata2, userdata3;

  // ---- Targets --------------------------------------------------------------------------
  struct TargetSlots {
    Ref<TEntity> entity[kTargetSlots];
    Ref<TLink> link[kTargetSlots];  // this entity's link in each target's targetingentities
  };
  std::unique_ptr<TargetSlots> targets;  // made by the first SetTarget
  Ref<TList> targetingentities;          // the entities whose slots hold this one

  // ---- Callbacks (SetCallback ids in entity_callbacks.h) -----------------------------------
  AnyEntityCallback Callback = nullptr;
  EntityCallback HideCallback = nullptr;
  EntityCallback ShowCallback = nullptr;
  EntityCallback FreeCallback = nullptr;
  EntityCallback UpdateCallback = nullptr;
  EntityMessageCallback MessageReceiveCallback = nullptr;
  EntityCallback UpdatePhysicsCallback = nullptr;
  EntityDrawCallback DrawCallback = nullptr;
  EntityDrawCallback DrawEachCallback = nullptr;

  // ---- Animation and skinning (scene/entity_animation.cpp) --------------------------------
  // Made when first written (Animation()): most entities never animate. Copies share it.
  Ref<TAnimation> animation;
  Ref<TEntity> animMesh;    // the mesh whose bone matrices this entity writes, or Null
  int animMatrixIndex = 0;  // this entity's bone slot in that mesh
  int bonecount = 0;        // bone slots of a mesh (model files set it on every entity they make)
  // The inverse of the world matrix in the bind pose: skinning applies it first. Set for
  // the entities a model file places, Null (the identity) for the rest; copies share it.
  std::shared_ptr<const Mat4f> bindposeinverse;
  const Mat4f& BindPoseInverse() const;

  // ---- Network synchronisation (owned by the networking code) --------------------------------
  Ref<TVec3> networkprevposition, networknextposition;
  Ref<TQuat> networkprevquat, networknextquat;
  int networkprevtime = 0, networknexttime = 0;
  int networkmatrixreset = 0;                // set to 1 by every UpdateMatrix
  int syncpriority = 0, sleepframesent = 0;  // networked is with the moving body's fields
  Ref<Object> client, owner, terminal;
  int localnetworkid = 0, remotenetworkid = 0;
  int (*freefromnetworkcallback)(TEntity* entity) = nullptr;  // called once by Free

  // ==== Operations ========================================================================

  // Bounds and octree bookkeeping.
  virtual int InvalidateRecursiveAABB();
  virtual int RemoveFromOctree();
  // Queues a visible root for octree placement; takes a child or hidden entity out.
  virtual int UpdateOctreeNode();
  virtual int UpdateLocalAABB();
  virtual int UpdateAABB();
  virtual int UpdateRecursiveAABB(int force);

  // Getters: new vectors, world values when global.
  virtual Ref<TVec3> GetPosition(int global);
  virtual Ref<TVec3> GetRotation(int global);
  virtual Ref<TVec3> GetScale(int global);

  // Frees the entity and its subtree, or, when a hold is using it or one below it
  // (scene/entity_hold.h), remembers it to be freed once the hold ends. Each kind's own
  // freeing is FreeOne: no kind can free an entity that is in use.
  int Free();
  virtual int RemoveFromGroup();
  virtual int FreeNewtonBody();
  virtual int GetClass();
  // Delivers now (delay 0) to the message callback, or queues it for the world update.
  virtual int SendMessage_(const std::string& message, Object* extra, int delay);

  // Transform setters (entity_transform.cpp).
  int SetPositionf(float x, float y, float z, int global);
  int SetPosition_(TVec3* v, int global);
  virtual int SetPosition(const float* p, int global);
  virtual int SetQuat(const Quatf& q, int global);
  int SetRotationf(float pitch, float yaw, float roll, int global);
  int SetRotation_(TVec3* v, int global);
  virtual int SetRotation(const float* p, int global);
  int SetScalef(float x, float y, float z);
  int SetScale_(TVec3* v);
  virtual int SetScale(const float* p);
  int Movef(float x, float y, float z, int unscaled);
  int Move_(TVec3* v, int unscaled);
  virtual int Move(const float* p, int unscaled);
  int Turnf(float pitch, float yaw, float roll, int global);
  virtual int SetOrder(int order, int recursive);
  int Turn_(TVec3* v, int global);
  virtual int Turn(const float* p, int global);
  int Translate_(TVec3* v, int global);
  int Translatef_(float x, float y, float z, int global);
  virtual int Translate(const float* p, int global);
  virtual int Point(TEntity* target, int axis, float rate, float roll);
  int AlignToVector_(TVec3* v, int axis, float rate, float roll);
  int AlignToVectorf(float x, float y, float z, int axis, float rate, float roll);
  virtual int AlignToVector(const float* p, int axis, float rate, float roll);
  // Copies the transform and matrix; no update follows (the caller finishes the copy).
  virtual int CopyOrientation(TEntity* source);
  virtual int AlignToTerrain(ElevationSource* terrain);

  // Groups. AddToGroup is each class's own: a plain TEntity joins no list (Null).
  virtual int SetGroup(TGroup* group, int recursive);
  virtual Ref<TLink> AddToGroup(TGroup* group);

  // Hiding and showing.
  virtual int Hide();
  virtual int Show();
  // The entity and its subtree shown (kids hidden themselves stay as they are) or hidden;
  // each entity's own part is the kind's ShowUpdateOne or HideUpdateOne.
  int ShowUpdate();
  int HideUpdate();
  virtual int ShowUpdateOne();
  virtual int HideUpdateOne();
  // 1 when the entity or an ancestor is hidden.
  int Hidden();
  // A hierarchy or hide state changed in a way that may change what Hidden says for
  // entities other than the one changed: the ancestors' answers kept are stale.
  static void HideAnswersStale();

  // Scene-graph node hooks (the scene-graph mode's bookkeeping).
  virtual int RemoveNode(int recursive);
  virtual int RemoveNodeRefresh(int recursive);
  virtual int RefreshNode(int flag);

  // Sound sources attached to the entity.
  virtual Ref<TSource> EmitSound(TSound* sound, float range, float volume, int loop);
  virtual int Updatesources();
  virtual int Stopsources();

  // The world-matrix chain. A recursive update walks the subtree (scene/subtree_walk.h):
  // each entity's matrix is composed before its kids', its follow-up work
  // (DoUpdateMatrixStuff, then MatrixUpdated) runs after theirs.
  virtual int UpdateMatrix(int recursive);
  virtual int DoUpdateMatrixStuff();
  // Recomposes the subtree below the entity, the entity itself left as it is.
  int UpdateChildren();
  // The entity's matrix from its local values and its parent's matrix.
  virtual void ComposeMatrix();
  // What a kind passes on of its new matrix, last.
  virtual void MatrixUpdated() {}
  // False for a kind whose matrix is its own (a terrain): a walk of the matrices calls
  // its UpdateMatrix and leaves its kids as they are.
  virtual bool MatrixFollowsParent() const { return true; }
  virtual int SetNewtonBodyMatrix();
  virtual int GetNewtonBodyMatrix();
  virtual int UpdateLocalOrientation();
  // After a physics step moved a root entity's matrix: the position, quaternion, rotation
  // and scale are made when something next reads them (most moving bodies' are never
  // read). A child, an entity whose matrix someone holds, or one whose fields a script
  // may hold (fieldsexposed), gets them all now.
  void UpdateLocalOrientationOnRead();
  // Whether anyone but the entity holds one of its vectors that a step may leave to be
  // made on read.
  virtual bool VectorsHeld() const;
  // Makes position, quaternion, rotation and scale current. Every reader of those
  // fields, and every change of them or of mat, calls it first.
  void RefreshLocalOrientation() {
    if (localOrientationDeferred_) SetLocalFromWorldMatrix();
  }
  bool LocalOrientationDeferred() const { return localOrientationDeferred_; }
  virtual int SetMatrix(TMat4* m);

  // Keys and named objects (keys are lower-cased; values keep their case).
  virtual int SetKey(const std::string& key, const std::string& value);
  virtual std::string GetKey(const std::string& key, const std::string& defaultValue);
  // The key "class" a kind's constructor gives; `name` is a string literal.
  void SetClassKey(const char* name);
  virtual int SetObject(const std::string& key, Object* object);
  virtual Object* GetObject(const std::string& key, Object* defaultValue);

  // Occlusion queries (entity_culling.cpp).
  virtual OcclusionQuery* GetQuery(CullCamera* camera, int which);
  virtual int SetQuery(CullCamera* camera, OcclusionQuery* query, int which);
  virtual int QueryVolumeContainsPoint(TVec3* point, float radius);
  virtual int PerformQuery(CullCamera* camera);
  virtual int DrawQueryGeometry();
  virtual int ClearQueries(CullCamera* camera);
  virtual int EnableQueries();
  virtual int DisableQueries();
  virtual int OcclusionCulled(CullCamera* camera);

  // Culling and drawing.
  // Culled, else OcclusionCulled (the script's Culled).
  int Culled_(CullCamera* camera);
  // A class that overrides Culled also overrides PlainCullTest to give 0: the octree's
  // walk answers for entities whose test is TEntity's own (scene/octree_cull_index.h).
  virtual int Culled(CullCamera* camera);
  virtual int PlainCullTest() { return 1; }
  virtual int Draw(CullCamera* camera, int drawkids);
  // Asks for the memory a Draw reads, for walks that draw many entities in a row: stage
  // 0 the entity's own fields, stage 1 (a few entities later, once those have arrived)
  // the objects they point to. The entity and its parts sit apart in memory; asked for
  // ahead, their lines arrive while the entities before are drawn.
  virtual void PrefetchDraw(int stage) const;
  virtual int DrawKids(CullCamera* camera);
  virtual int DrawBegin();
  virtual int DrawEnd();

  // Hierarchy (entity_hierarchy.cpp).
  bool HasRenderables() const { return isrenderable != 0 || renderablekids != 0; }
  // How many of the entity and its descendants are drawn: walks the subtree, for readers
  // outside the hot paths.
  int CountRenderableEntities();
  // A kid's subtree started (+1) or stopped (-1) drawing something. The change goes up
  // only while an ancestor's answer flips; a root whose answer flips is queued for the
  // octree unless it is being freed.
  void RenderableKidChanged(int delta, bool placeRoot = true);
  // Raises the runtime error, changing nothing, for the entity itself or a descendant.
  virtual int SetParent(TEntity* newparent, int keepglobal);
  virtual TEntity* FindChild(const std::string& name);
  virtual int CountChildren();
  // 1-based; raises "List index out of range" outside 1..CountChildren().
  virtual TEntity* GetChild(int index);

  // Copying. Copy is each class's own: a plain TEntity gives Null. Copying a freed
  // entity is a script error.
  virtual Ref<TEntity> Copy(int recursive);
  // Refused (a script error) onto the entity itself and, when recursive, onto one of
  // its descendants: the copy would walk the children it adds.
  virtual int CopyTo(TEntity* target, int recursive);
  // False for a kind whose Copy brings kids of its own (a model instance) or is the
  // entity itself (a terrain): a recursive copy takes none of its kids.
  virtual bool CopyTakesKids() const { return true; }

  // Properties (entity_properties.cpp): recursive ones reach every descendant in kids
  // order, through each child's own override.
  virtual int SetWorld(TWorld* world);
  virtual int SetShadowRange(float range, int recursive);
  // The material is a TMaterial or Null (see `material`).
  virtual int Paint(Object* material, int recursive);
  virtual int GetShadowMode();
  virtual int SetShadowMode(int mode, int recursive);
  int SetColorf(float r, float g, float b, float a, int recursive);
  int SetColor_(TVec4* v, int recursive);
  virtual int SetColor(const float* p, int recursive);
  virtual int SetCollisionType(int type, int recursive);
  virtual int SetViewDistance(int viewClass, int recursive);
  virtual int SetOcclusionMode(int mode, int recursive);
  virtual int RayCast(TVec3* p0, TVec3* p1, TVec3* position, TVec3* normal, float radius, int closest);

  // Targets: slots 0 to 15; other indices do nothing (GetTarget gives Null).
  virtual int SetTarget(TEntity* target, int index);
  virtual int ClearTarget(int index);
  virtual TEntity* GetTarget(int index);
  virtual int RemoveTarget(TEntity* entity);
  virtual int SetCallback(AnyEntityCallback function, int id);

  // Animation (scene/entity_animation.cpp). Frames count from 0; a sequence of c keys
  // loops over frames 0 to c - 1 (negative frames wrap, frames that are no number count
  // as 0).
  // The entity's animation, made when it has none yet; what it reads as until then.
  TAnimation& Animation();
  const TAnimation& AnimationRead() const;
  virtual int CountAnimations();
  // The key count of a sequence; 0 for an index outside the table.
  virtual int AnimationLength(int index);
  // Empties the animation of the entity and of every descendant.
  virtual int ClearAnimation();
  int Animate(float frame, float blend, int index, int recursive);
  // Poses the entity (and, when recursive, its shown descendants) at a frame of a
  // sequence, blended with the current pose when blend < 1; with update, the matrices
  // and skinning matrices follow.
  virtual int SetFrame(float frame, float blend, int index, int recursive, int update);
  // Writes mat x originalmatinverse into the entity's slot of its mesh's bone matrices. A
  // slot outside the mesh's bone count is skipped (one warning per entity).
  virtual int UpdateAnimationMatrix(int recursive);
  // Appends the source tree's sequences to this tree's, child by child in order.
  virtual int CopyFrames(TEntity* source);
  // The nearest ancestor that carries skinning matrices (a mesh with surfaces), or Null.
  virtual TEntity* FindAnimMesh();
  virtual int FixAnimMesh();
  // Adds the animation of a model file as a new sequence: its index; 0 when the file gives
  // nothing; -1 when a conversion from another format fails.
  virtual int LoadAnimation(const std::string& path);
  // The bone matrices this entity keeps for the entities it animates: a mesh with
  // surfaces has them, other entities answer null. SkinMatricesChanged tells it that
  // they were written.
  virtual std::vector<float>* SkinMatrices() { return nullptr; }
  virtual void SkinMatricesChanged() {}

  // A script wrote one of the entity's fields (the binding calls this after each write):
  // the octree's copy of its sphere and class is checked again at the next walk.
  void FieldsWritten();
  // A script reads or is about to write one of the entity's fields: the local values a
  // step deferred are made first.
  void FieldsRead() {
    fieldsexposed = true;
    if (!kids) kids = New<TList>();
    if (!color) color = New<TVec4>(Vec4f{1, 1, 1, 1});
    RefreshLocalOrientation();
  }

  // The children as a range for a loop; removal during the walk is safe, as in TList.
  struct KidRange {
    TList::Iterator first;
    TList::Iterator begin() const { return first; }
    static TList::Iterator end() { return TList::Iterator(nullptr); }
  };
  KidRange Kids() const { return KidRange{TList::Iterator(FirstKidLink())}; }
  bool HasKids() const { return kids && !kids->IsEmpty(); }
  TLink* FirstKidLink() const { return kids ? kids->FirstLink() : nullptr; }
  // The children list, made for the first child.
  TList& KidList() {
    if (!kids) kids = New<TList>();
    return *kids;
  }
  // The recursive box changed or will be recomputed: the octree's copy is stale.
  void BoxChanged() final;

  // Value reads of the fields above, for engine code.
  Mat4f Matrix() const { return mat->Value(); }
  Vec3f WorldPosition() const { return Vec3f{mat->tx, mat->ty, mat->tz}; }
  bool IsFreed() const { return !world; }

protected:
  // Runs the part of a constructor that can fail (a shader or file it loads, a GL
  // object it makes). The base constructors have put the entity in its world's lists by
  // then, so a failure frees it (the class's own Free undoes what was made so far)
  // before the error goes on: no list keeps the half-made entity.
  template <class Body>
  void ConstructOrFree(Body&& body) {
    try {
      body();
    } catch (...) {
      Free();
      throw;
    }
  }
  // Frees this entity alone, its kids left to Free's walk: every kind's own part first,
  // then its base's. Called only by Free, which has found that no hold is using it.
  virtual int FreeOne();
  // Raises the runtime error when the entity has been freed (it has no world).
  void RequireWorld(const char* operation) const;
  // What every CopyTo checks before it changes anything: a target that is no Null and
  // that the copy may go onto (see CopyTo).
  void RequireCopyTarget(TEntity* target, int recursive) const;
  // Copies of the entity's descendants, each under its parent's copy, the kids of t.
  void CopyKidsTo(TEntity* t);
  // Re-derives the local values from mat: position and rotation in the parent's
  // space, scale from the matrix rows.
  void SetLocalFromWorldMatrix();
  // Takes the entry out of its list (when it is in one) and lets the link go.
  static void DropLink(Ref<TLink>& l);

private:
  void QueueForOctree();

  // Makes this entity the watcher of its recursive box (a box taken over from another
  // entity is watched by nobody: both are then tested against their own boxes).
  void WatchRecursiveBox();

  // What Hidden found for the ancestors, valid while hideAnswerEpoch_ is the current one.
  uint64_t hideAnswerEpoch_ = 0;
  bool hiddenAbove_ = false;
  bool skinSlotWarned_ = false;
  bool localOrientationDeferred_ = false;  // quaternion, rotation, scale wait to be derived from mat
  uint8_t classKey_ = 0;                   // the kind's "class" (SetClassKey) while no other is set; 0 for none
  TAABB* watchedbox_ = nullptr;
};

}  // namespace gh

/*
 * Keeps a tree of groups, each listing its entities class by class, and runs walks over it.
 * SetGroup links a group at the front of its parent's subgroups and raises the script error for a
 * cycle. Alter marks a group and its ancestors; UpdateAABB then recomputes the marked bounds
 * bottom-up from sub-group bounds and entity boxes. ForEachVisibleEntityDo descends past hidden,
 * frustum-culled and occluded sub-groups, turning the global frustumtestflag off below groups
 * wholly inside the frustum; PerformQuery issues the occlusion queries it reads by drawing the
 * group's box. Free dissolves a group, moving its entities to the world's root group.
 */
#include "scene/group.h"

#include "foundation/engine_globals.h"
#include "scene/asset_boundary.h"
#include "scene/cull_camera.h"
#include "scene/draw_box.h"
#include "scene/entity.h"
#include "scene/render_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

// Bounds of a group with no content: no box query ever meets them.
constexpr float kEmptyBound = 8388610.0f;

// Restores the frustum-test flag however the walk below a group ends.
class FrustumTestOff {
public:
  // Active only when the caller saw the flag at 1, so setting it back to 1 in the destructor
  // restores the value found.
  explicit FrustumTestOff(bool active) : active_(active) {
    if (active_) frustumtestflag = 0;
  }
  ~FrustumTestOff() {
    if (active_) frustumtestflag = 1;
  }
  // Copying is deleted so the flag is reset exactly once per guard.
  FrustumTestOff(const FrustumTestOff&) = delete;
  FrustumTestOff& operator=(const FrustumTestOff&) = delete;

private:
  bool active_;
};

// Unchecked cast: relies on every object in the class lists being a TEntity.
TEntity* AsEntity(Object* o) { return static_cast<TEntity*>(o); }

}  // namespace

// Every list is made up front, so no walk below has to test a list for Null.
TGroup::TGroup()
    : aabb(New<TAABB>()),
      subgroups(New<TList>()),
      entities(New<TList>()),
      renderableentities(New<TList>()),
      meshes(New<TList>()),
      emitters(New<TList>()),
      models(New<TList>()),
      bodies(New<TList>()),
      terrains(New<TList>()),
      bones(New<TList>()),
      cameras(New<TList>()),
      coronas(New<TList>()),
      spotlights(New<TList>()),
      pointlights(New<TList>()),
      directionallights(New<TList>()),
      listeners(New<TList>()),
      pivots(New<TList>()),
      meshlayers(New<TList>()) {
  // A group made while the current world has no root group stays parentless until SetGroup is
  // called.
  if (currentworld && currentworld->root) TGroup::SetGroup(currentworld->root.get());
}

TGroup::~TGroup() = default;

// The constructor already placed the group under the world's root; SetGroup then moves it below
// parent.
Ref<TGroup> TGroup::Create(TGroup* parent) {
  Ref<TGroup> g = New<TGroup>();
  if (parent) g->SetGroup(parent);
  return g;
}

int TGroup::SetGroup(TGroup* parent) {
  // Re-setting the same parent returns early, so the group keeps its place in the parent's list.
  if (parent == group.get()) return 0;
  // Walks up from the new parent; reaching this group means parent is the group itself or a
  // descendant. Example: with A over B over C, A.SetGroup(C) visits C, B, then A and raises the
  // error.
  for (TGroup* a = parent; a; a = a->group.get()) {
    if (a == this) ScriptInputError("SetGroupParent: a group cannot become a child of itself or of its descendants");
  }
  // The old link is removed first, so a group is never listed in two parents' subgroups.
  if (grouplink) {
    grouplink->Remove();
    grouplink = nullptr;
  }
  group = parent;
  // A Null parent only detaches the group; otherwise it goes first, so the newest child is walked
  // first.
  if (parent) grouplink = parent->subgroups->AddFirst(this);
  return 0;
}

int TGroup::AddGroup(TGroup* child) {
  if (!child) ScriptInputError("AddGroup: the group is Null");
  return child->SetGroup(this);
}

int TGroup::Hide() {
  _hidden = 1;
  return 0;
}

int TGroup::Show() {
  _hidden = 0;
  return 0;
}

// Walks the ancestors, so Show on a child does not reveal it while an ancestor stays hidden.
int TGroup::Hidden() {
  for (TGroup* g = this; g; g = g->group.get()) {
    if (g->_hidden) return 1;
  }
  return 0;
}

TGroup* TGroup::Find(TAABB* box) {
  if (!box) ScriptInputError("Find: the box is Null");
  return Find(box->Value());
}

// Sub-groups are tried in list order and the first one that returns a group wins; this group is
// the answer only when none of them contains the box.
TGroup* TGroup::Find(const AABBf& box) {
  if (!Bounds().Contains(box)) return nullptr;
  for (Object* o : *subgroups) {
    if (TGroup* found = static_cast<TGroup*>(o)->Find(box)) return found;
  }
  return this;
}

int TGroup::Alter() {
  // Every ancestor is marked too, since UpdateAABB recomputes a parent only when its own flag is
  // set and the parent's bounds must grow with the child's.
  for (TGroup* g = this; g; g = g->group.get()) g->altered = 1;
  return 0;
}

int TGroup::UpdateAABB() {
  // Children first, so their bounds are current before this group folds them in.
  for (Object* o : *subgroups) static_cast<TGroup*>(o)->UpdateAABB();
  // The root's bounds are never recomputed; its sub-groups still are, by the loop above.
  if (isRoot || altered == 0) return 0;
  altered = 0;
  if (currentworld) currentworld->UpdatedGroups += 1;
  AABBf b;
  // Inverted start: min at +kEmptyBound and max at -kEmptyBound, so the first Add sets real
  // values, and a group with no content keeps bounds that meet nothing.
  b.x0 = b.y0 = b.z0 = kEmptyBound;
  b.x1 = b.y1 = b.z1 = -kEmptyBound;
  for (Object* o : *subgroups) b.Add(static_cast<TGroup*>(o)->Bounds());
  // Hidden entities count: showing one must not need the bounds to grow.
  for (TList* list : {models.get(), meshes.get(), emitters.get(), spotlights.get(), pointlights.get(), bodies.get(),
                      coronas.get()}) {
    for (Object* o : *list) b.Add(AsEntity(o)->aabb->Value());
  }
  // Update refreshes the derived fields, such as the centre and radius that Culled reads.
  b.Update();
  aabb->Set(b);
  return 0;
}

int TGroup::Culled(CullCamera* camera) {
  if (!camera) ScriptInputError("Culled: the camera is Null");
  AABBf b = Bounds();
  // The box test runs only when the sphere test does not cull.
  return (camera->CullsSphere(b.Center(), b.radius) || camera->CullsBox(b)) ? 1 : 0;
}

int TGroup::Draw(CullCamera* camera) {
  // Debug drawing only; the camera is passed on but never used for culling here.
  DrawAABB(Bounds(), 0);
  for (Object* o : *subgroups) static_cast<TGroup*>(o)->Draw(camera);
  return 0;
}

int TGroup::ForEachVisibleEntityDo(CullCamera* camera, VisibleEntityFn callback, CullCamera* extra, int flags) {
  Ref<TGroup> keep(this);  // a callback may free the group and collect
  if (!camera) ScriptInputError("ForEachVisibleEntityDo: the camera is Null");
  // Read before the guard below can clear the flag.
  bool testing = frustumtestflag == 1;
  if (Hidden()) return 0;
  camera->CountGroupDrawn();
  // Nothing below a group wholly inside the frustum needs frustum tests.
  FrustumTestOff off(testing && group && camera->CountBoxCornersInFrustum(Bounds()) == 8);
  if (currentworld) currentworld->groupsrendered += 1;
  // Light cameras skip model LOD, draw scripts and occlusion queries.
  bool light = camera->IsLight() == 1;

  // Models are not offered to the callback: unculled ones only get LOD and draw scripts run, with
  // no hidden check.
  if ((flags & 1) && !light) {
    AssetBoundary& assets = AssetBoundary::Get();
    for (Object* o : *models) {
      TEntity* model = AsEntity(o);
      if (camera->CullsBox(model->aabb->Value()) != 0) continue;
      assets.UpdateModelLOD(model, camera);
      assets.RunModelDrawScripts(model, camera);
    }
  }
  // An entity is offered when it is not hidden and the camera does not cull it; a Null callback
  // just skips the call.
  auto offer = [&](TList& list) {
    for (Object* o : list) {
      TEntity* e = AsEntity(o);
      if (!e->Hidden() && e->Culled(camera) == 0 && callback) callback(e, extra);
    }
  };
  if (flags & 1) offer(*meshes);
  if (flags & 0x10) offer(*terrains);
  if (flags & 0x100) offer(*coronas);
  if (flags & 2) offer(*emitters);

  for (Object* o : *subgroups) {
    auto* sub = static_cast<TGroup*>(o);
    // Uses the current flag, so sub-groups below a wholly visible group are not frustum tested. A
    // culled sub-group drops its queries, so no stale result applies when it comes back into view.
    if (frustumtestflag == 1 && sub->Culled(camera)) {
      sub->ClearQueries(camera);
      continue;
    }
    if (occlusioncullingenabled != 0 && !light) {
      // A finished query counts as none, so the group is queried again; one still in
      // flight makes it wait.
      OcclusionQuery* q = sub->GetQuery(camera, 0);
      if (q && q->Available()) q = nullptr;
      // Appended only while the list holds fewer than capacity minus one; with capacity 64 at most
      // 63 sub-groups are listed.
      if (!q && camera->OcclusionGroupCount() < camera->OcclusionGroupCapacity() - 1)
        camera->AppendOcclusionGroup(sub);
      // Occlusion is checked after the sub-group may have been listed for a new query, so an
      // occluded group can be queried again and reappear.
      if (sub->OcclusionCulled(camera)) continue;
    }
    sub->ForEachVisibleEntityDo(camera, callback, extra, flags);
  }
  return 0;
}

int TGroup::SetQuery(CullCamera* camera, OcclusionQuery* query, int which) {
  queries.Set(camera, query, which);
  return 0;
}

OcclusionQuery* TGroup::GetQuery(CullCamera* camera, int which) { return queries.Get(camera, which); }

int TGroup::ClearQueries(CullCamera* camera) {
  queries.Clear(camera);
  return 0;
}

int TGroup::OcclusionCulled(CullCamera* camera) { return queries.OcclusionCulled(camera); }

int TGroup::PerformQuery(CullCamera* camera) {
  if (!camera) ScriptInputError("PerformQuery: the camera is Null");
  if (occlusioncullingenabled == 0) return 0;
  AABBf b = Bounds();
  // A camera inside the box, grown by the near range plus 0.001, would have the box clipped by the
  // near plane, so no query is drawn and old results are dropped.
  if (b.IntersectsPoint(camera->CameraEntity()->WorldPosition(), camera->NearRange() + 0.001f)) {
    ClearQueries(camera);
    return 0;
  }
  if (currentworld) currentworld->queriesperformed += 1;
  OcclusionQuery* inFlight = GetQuery(camera, 0);
  // Queries are not stacked: a new one waits until the pending one can be read.
  if (inFlight && !inFlight->Available()) return 0;
  RenderBoundary& render = RenderBoundary::Get();
  Ref<OcclusionQuery> q = render.NewQuery();
  if (!q) return 0;  // no renderer to issue queries
  render.UseQueryShader(true);
  q->DrawBegin();
  render.DrawBoxSurface(b, true);
  q->DrawEnd();
  // The new query is handed to the per-camera query maps.
  queries.Rotate(camera, q.get());
  return 0;
}

int TGroup::ForEachEntityInAABBDo(TAABB* box, EntityInBoxFn callback, Object* extra, int flags) {
  if (!box) ScriptInputError("ForEachEntityInAABBDo: the box is Null");
  return ForEachEntityInAABBDo(box->Value(), callback, extra, flags);
}

int TGroup::ForEachEntityInAABBDo(const AABBf& box, EntityInBoxFn callback, Object* extra, int flags) {
  Ref<TGroup> keep(this);  // a callback may free the group and collect
  if (Hidden()) return 0;
  const std::pair<int, TList*> order[] = {
      {kClassModel, models.get()},           {kClassMesh, meshes.get()},
      {kClassTerrain, terrains.get()},       {kClassDirectionalLight, directionallights.get()},
      {kClassPointLight, pointlights.get()}, {kClassSpotLight, spotlights.get()},
      {kClassCorona, coronas.get()},         {kClassEmitter, emitters.get()},
  };
  for (const auto& [code, list] : order) {
    // Flags are tested with &, so each class code acts as one bit and any mix may be chosen.
    if (!(flags & code)) continue;
    for (Object* o : *list) {
      TEntity* e = AsEntity(o);
      if (e->valid && !e->Hidden() && e->aabb->Value().Intersects(box, 0) && callback) callback(e, extra);
    }
  }
  for (Object* o : *subgroups) {
    auto* sub = static_cast<TGroup*>(o);
    // Sub-groups are pruned by their bounds; an empty one keeps inverted bounds and is never
    // entered.
    if (sub->Bounds().IntersectsAABB(box, 0)) sub->ForEachEntityInAABBDo(box, callback, extra, flags);
  }
  return 0;
}

int TGroup::Free() {
  Ref<TGroup> keep(this);
  // The group is unlinked from its parent before its content is dismantled.
  if (grouplink) {
    grouplink->Remove();
    grouplink = nullptr;
  }
  for (Object* o : *subgroups) static_cast<TGroup*>(o)->Free();
  for (TList* list :
       {meshes.get(), emitters.get(), models.get(), bodies.get(), terrains.get(), cameras.get(), coronas.get(),
        spotlights.get(), pointlights.get(), directionallights.get(), listeners.get(), pivots.get()}) {
    for (Object* o : *list) {
      TEntity* e = AsEntity(o);
      TGroup* root = e->world ? e->world->root.get() : nullptr;
      // Entities move to their world's root unless this group is that root; bones are not in this
      // set and are not moved.
      if (root && root != this) e->SetGroup(root, 0);
    }
  }
  meshes_.clear();
  // This set adds bones, meshlayers and subgroups, so after Free every list is empty.
  for (TList* list : {meshes.get(), emitters.get(), models.get(), bodies.get(), terrains.get(), bones.get(),
                      cameras.get(), coronas.get(), spotlights.get(), pointlights.get(), directionallights.get(),
                      listeners.get(), pivots.get(), meshlayers.get(), subgroups.get()}) {
    list->Clear();
  }
  group = nullptr;
  userdata = nullptr;
  queries.Clear(nullptr);
  valid = 0;
  return 0;
}

// ---- The walks over the current world --------------------------------------------------------

int WorldForEachVisibleEntityDo(CullCamera* camera, TGroup::VisibleEntityFn callback, CullCamera* extra, int flags) {
  // With no current world or no root group, nothing is walked and 0 is returned.
  if (!currentworld || !currentworld->root) return 0;
  return currentworld->root->ForEachVisibleEntityDo(camera, callback, extra, flags);
}

int WorldForEachEntityInAABBDo(const AABBf& box, TGroup::EntityInBoxFn callback, Object* extra, int flags) {
  if (!currentworld || !currentworld->root) return 0;
  return currentworld->root->ForEachEntityInAABBDo(box, callback, extra, flags);
}

}  // namespace gh

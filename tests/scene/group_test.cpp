// Groups: the hierarchy, bounds, hiding, the visibility and box walks in their class
// order, occlusion bookkeeping and dissolving a group.
#include <string>
#include <vector>

#include "scene/asset_boundary.h"
#include "scene/group_commands.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/boundaries.h"

namespace gh::test {
namespace {

using Groups = SceneTest;

// The callbacks below take no user data, so they report through these file-level pointers; each
// test points them at its own vectors and sets them back to null at its end. Record and
// RecordVisible push into gVisited without a check, so it must be set before any walk, while
// gFlagSeen may stay null.
std::vector<TEntity*>* gVisited = nullptr;
std::vector<int>* gFlagSeen = nullptr;

int Record(TEntity* e, Object*) {
  gVisited->push_back(e);
  return 0;
}
// Besides the entity, this records the value frustumtestflag has at the moment the entity is
// offered, so a test can tell whether the walk had frustum tests switched off for it.
int RecordVisible(TEntity* e, CullCamera*) {
  gVisited->push_back(e);
  if (gFlagSeen) gFlagSeen->push_back(frustumtestflag);
  return 0;
}

// Makes a box of half size `half` centred at `at` with class `code` and moves it into g; with the
// defaults, a mesh at (10, 0, 0) spans 9.5 to 10.5 on each axis's x side.
Ref<TestEntity> InGroup(TGroup* g, const Vec3f& at, int code = kClassMesh, float half = 0.5f) {
  Ref<TestEntity> e = MakeBox(at, half, code);
  e->SetGroup(g, 0);
  return e;
}

TEST_F(Groups, NewGroupsHangBelowTheRootAndCyclesAreRefused) {
  Ref<TGroup> a = CreateGroup(nullptr);
  EXPECT_EQ(GetGroupParent(a.get()), world->root.get());
  EXPECT_FALSE(world->root->group);
  Ref<TGroup> b = CreateGroup(a.get());
  Ref<TGroup> c = CreateGroup(a.get());
  EXPECT_EQ(GetGroupParent(b.get()), a.get());
  EXPECT_EQ(a->subgroups->First(), c.get());  // the newest at the front
  SetGroupParent(b.get(), a.get());           // already there: nothing moves
  EXPECT_EQ(a->subgroups->First(), c.get());

  // Making a the child of itself or of its own subgroup must throw and leave the tree as it was: a
  // stays under the root, and the root still has exactly one subgroup.
  for (TGroup* bad : {a.get(), b.get()}) {
    EXPECT_THROW(SetGroupParent(a.get(), bad), ScriptError);
    EXPECT_EQ(GetGroupParent(a.get()), world->root.get());
    EXPECT_EQ(world->root->subgroups->Count(), 1);
  }
  EXPECT_THROW(SetGroupParent(nullptr, a.get()), ScriptError);
}

TEST_F(Groups, BoundsGrowOverContentAndEmptyGroupsMeetNothing) {
  Ref<TGroup> outer = CreateGroup(nullptr);
  Ref<TGroup> inner = CreateGroup(outer.get());
  Ref<TGroup> empty = CreateGroup(nullptr);
  Ref<TestEntity> hiddenLamp = InGroup(inner.get(), {10, 0, 0}, kClassPointLight);
  Ref<TestEntity> box = InGroup(outer.get(), {-10, 0, 0});
  Ref<TestEntity> bone = InGroup(outer.get(), {100, 0, 0}, kClassBone);  // bones do not count
  hiddenLamp->Hide();
  empty->Alter();  // a group is recomputed only once something altered it
  world->root->UpdateAABB();

  // inner holds only the hidden lamp, yet its bounds still cover it, so hiding does not drop an
  // entity from the bounds: the lamp at x = 10 with half size 0.5 gives a minimum of 9.5.
  EXPECT_EQ(inner->Bounds().MinExtent(), (Vec3f{9.5f, -0.5f, -0.5f}));
  // outer spans the box at -10 and the lamp at 10, each widened by 0.5; the bone at x = 100 is
  // left out.
  EXPECT_EQ(outer->Bounds().MinExtent(), (Vec3f{-10.5f, -0.5f, -0.5f}));
  EXPECT_EQ(outer->Bounds().MaxExtent(), (Vec3f{10.5f, 0.5f, 0.5f}));
  // The empty group keeps extents with x0 above x1, so no box can fall inside it.
  EXPECT_EQ(empty->Bounds().x0, 8388610.0f);
  EXPECT_EQ(empty->Bounds().x1, -8388610.0f);
  EXPECT_EQ(world->root->Bounds().x0, 0.0f);  // the root keeps no bounds
  EXPECT_EQ(inner->altered, 0);
  // The three groups below the root were recomputed in this pass.
  EXPECT_EQ(world->UpdatedGroups, 3);

  AABBf b = box->aabb->Value();
  // Find gives the deepest group whose bounds hold the box: the box fits only outer, the lamp's
  // box fits inner, and a box at x = 5000 fits none.
  EXPECT_EQ(outer->Find(b), outer.get());
  AABBf inside = hiddenLamp->aabb->Value();
  EXPECT_EQ(outer->Find(inside), inner.get());
  EXPECT_EQ(world->root->Find(inside), nullptr);  // the root's bounds stay empty
  AABBf away;
  away.x0 = away.x1 = 5000;
  EXPECT_EQ(outer->Find(away), nullptr);

  // An entity leaving its group's bounds alters the group; Alter climbs.
  box->SetPositionf(-50, 0, 0, 0);
  EXPECT_EQ(outer->altered, 1);
  // A second Alter, on inner, marks inner and leaves outer at 1 rather than counting up.
  inner->Alter();
  EXPECT_EQ(outer->altered, 1);
  EXPECT_EQ(inner->altered, 1);
}

TEST_F(Groups, BoxWalkFollowsTheClassOrderAndSkipsHiddenSubtrees) {
  Ref<TGroup> g = CreateGroup(nullptr);
  const int order[] = {kClassModel,      kClassMesh,      kClassTerrain, kClassDirectionalLight,
                       kClassPointLight, kClassSpotLight, kClassCorona,  kClassEmitter};
  std::vector<TEntity*> expected;
  // Made in reverse so that list order cannot explain the visiting order.
  std::vector<Ref<TestEntity>> keep;
  // keep is filled from n = 7 down, so keep[0] has class order[7], the emitter. The next loop
  // inserts keep[0] through keep[7] at the front in turn, so expected[n] has class order[n];
  // expected[4] and expected[5] are the point and spot lights.
  for (int n = 7; n >= 0; --n) keep.push_back(InGroup(g.get(), {float(n), 0, 0}, order[n]));
  for (int n = 7; n >= 0; --n) expected.insert(expected.begin(), keep[7 - n].get());
  Ref<TestEntity> pivotLike = InGroup(g.get(), {0, 0, 0}, kClassPivot);  // never offered
  world->root->UpdateAABB();

  AABBf all;
  all.x0 = all.y0 = all.z0 = -100;
  all.x1 = all.y1 = all.z1 = 100;
  std::vector<TEntity*> visited;
  gVisited = &visited;
  // With the mask 0xFFFFFF every class offered is taken; the pivot-class entity still does not
  // appear.
  WorldForEachEntityInAABBDo(all, &Record, nullptr, 0xFFFFFF);
  EXPECT_EQ(visited, expected);

  visited.clear();
  WorldForEachEntityInAABBDo(all, &Record, nullptr, 0x2200);  // point and spot lights
  EXPECT_EQ(visited, (std::vector<TEntity*>{expected[4], expected[5]}));

  visited.clear();
  keep[0]->Hide();  // the emitter
  // While the group is hidden nothing is offered. After ShowGroup, seven of the eight come back,
  // because the emitter's own Hide still holds.
  HideGroup(g.get());
  EXPECT_EQ(GroupHidden(g.get()), 1);
  WorldForEachEntityInAABBDo(all, &Record, nullptr, 0xFFFFFF);
  EXPECT_TRUE(visited.empty());
  ShowGroup(g.get());
  WorldForEachEntityInAABBDo(all, &Record, nullptr, 0xFFFFFF);
  EXPECT_EQ(visited.size(), 7u);
  gVisited = nullptr;
}

TEST_F(Groups, VisibilityWalkSelectsClassesAndDropsFrustumTestsInsideTheView) {
  // Records the model calls the walk makes; UseAnswers installs it for the rest of the test.
  struct TracedModels : AssetBoundary {
    void UpdateModelLOD(TEntity*, CullCamera*) override { calls.push_back("lod"); }
    void RunModelDrawScripts(TEntity*, CullCamera*) override { calls.push_back("render"); }
    std::vector<std::string> calls;
  } models;
  UseAnswers<AssetBoundary> use(models);
  const std::vector<std::string>& modelCalls = models.calls;
  Ref<TGroup> inView = CreateGroup(nullptr);
  Ref<TGroup> outside = CreateGroup(nullptr);
  Ref<TestEntity> mesh = InGroup(inView.get(), {0, 0, 0});
  Ref<TestEntity> terrain = InGroup(inView.get(), {1, 0, 0}, kClassTerrain);
  Ref<TestEntity> corona = InGroup(inView.get(), {2, 0, 0}, kClassCorona);
  Ref<TestEntity> emitter = InGroup(inView.get(), {3, 0, 0}, kClassEmitter);
  Ref<TestEntity> model = InGroup(inView.get(), {4, 0, 0}, kClassModel);
  Ref<TestEntity> far = InGroup(outside.get(), {500, 0, 0});
  world->root->UpdateAABB();
  Ref<BoxCamera> camera = New<BoxCamera>();
  camera->view.x0 = camera->view.y0 = camera->view.z0 = -10;
  camera->view.x1 = camera->view.y1 = camera->view.z1 = 10;

  std::vector<TEntity*> visited;
  std::vector<int> flags;
  gVisited = &visited;
  gFlagSeen = &flags;
  const struct {
    int flags;
    std::vector<TEntity*> expected;
  } cases[] = {{1, {mesh.get()}}, {0x10, {terrain.get()}}, {0x100, {corona.get()}}, {2, {emitter.get()}}};
  for (const auto& c : cases) {
    visited.clear();
    flags.clear();
    ++CullTick;
    WorldForEachVisibleEntityDo(camera.get(), &RecordVisible, nullptr, c.flags);
    EXPECT_EQ(visited, c.expected) << c.flags;
    // Inside a group wholly in view the flag reads 0 while entities are offered, and it is back to
    // 1 once the walk returns.
    EXPECT_EQ(flags, std::vector<int>(c.expected.size(), 0)) << "tests off inside a group wholly in view";
    EXPECT_EQ(frustumtestflag, 1);
  }
  // Across the four walks the model received one detail update and one draw-script run; with
  // islight set, a further walk adds neither.
  EXPECT_EQ(modelCalls, (std::vector<std::string>{"lod", "render"}));
  camera->islight = 1;  // lights never update model detail
  WorldForEachVisibleEntityDo(camera.get(), &RecordVisible, nullptr, 1);
  EXPECT_EQ(modelCalls.size(), 2u);
  gVisited = nullptr;
  gFlagSeen = nullptr;
}

TEST_F(Groups, AWalkEndedByAnErrorRestoresTheFrustumTestFlag) {
  Ref<TGroup> g = CreateGroup(nullptr);
  Ref<TestEntity> mesh = InGroup(g.get(), {0, 0, 0});
  world->root->UpdateAABB();
  Ref<BoxCamera> camera = New<BoxCamera>();
  ++CullTick;
  // The callback throws from inside the walk; frustumtestflag must still read 1 afterwards, so the
  // walk puts it back while the error unwinds.
  EXPECT_THROW(WorldForEachVisibleEntityDo(
                   camera.get(), [](TEntity*, CullCamera*) -> int { RuntimeError("boom"); }, nullptr, 1),
               EngineError);
  EXPECT_EQ(frustumtestflag, 1);
}

TEST_F(Groups, OcclusionQueueLeavesTheLastSlotEmptyAndOccludedGroupsAreSkipped) {
  std::vector<Ref<TGroup>> groups;
  for (int n = 0; n < 6; ++n) {
    groups.push_back(CreateGroup(nullptr));
    InGroup(groups.back().get(), {float(n * 3), 0, 0});
  }
  world->root->UpdateAABB();
  Ref<BoxCamera> camera = New<BoxCamera>();
  camera->SetPositionf(0, 0, -50, 0);
  // With room for four and six groups in view, three are queued: one slot stays empty.
  camera->occlusionCapacity = 4;
  ++CullTick;
  WorldForEachVisibleEntityDo(
      camera.get(), [](TEntity*, CullCamera*) { return 0; }, nullptr, 1);
  EXPECT_EQ(camera->occlusionGroups.size(), 3u);

  // A finished query that counted 3 samples hides the group; 4 samples do not.
  TGroup* g = groups[0].get();
  // Until the query reports itself available, OcclusionCulled answers 0 whatever the result holds.
  Ref<FakeQuery> q = New<FakeQuery>();
  g->SetQuery(camera.get(), q.get(), 0);
  EXPECT_EQ(g->OcclusionCulled(camera.get()), 0);
  q->available = 1;
  q->result = 3;
  EXPECT_EQ(g->OcclusionCulled(camera.get()), 1);
  q->result = 4;
  EXPECT_EQ(g->OcclusionCulled(camera.get()), 0);
  // A camera next to the box forgets its queries instead of issuing one.
  camera->SetPositionf(0, 0, 0.55f, 0);
  g->PerformQuery(camera.get());
  EXPECT_EQ(g->GetQuery(camera.get(), 0), nullptr);
}

TEST_F(Groups, FreeMovesListedEntitiesToTheRootButKeepsBones) {
  Ref<TGroup> parent = CreateGroup(nullptr);
  Ref<TGroup> g = CreateGroup(parent.get());
  Ref<TestEntity> point = InGroup(g.get(), {0, 0, 0}, kClassPointLight);
  Ref<TestEntity> spot = InGroup(g.get(), {0, 0, 0}, kClassSpotLight);
  Ref<TestEntity> mesh = InGroup(g.get(), {0, 0, 0});
  Ref<TestEntity> bone = InGroup(g.get(), {0, 0, 0}, kClassBone);
  // Freeing parent dissolves g as well. Point, spot and mesh move to the root and into the root's
  // list for their class. The bone keeps g as its group, even though g is now marked invalid with
  // an empty point-light list, and the root has no subgroups left.
  FreeGroup(parent.get());
  for (TestEntity* e : {point.get(), spot.get(), mesh.get()}) {
    EXPECT_EQ(e->group.get(), world->root.get());
    EXPECT_TRUE(TestEntity::ListFor(*world->root, e->code).Contains(e));
  }
  EXPECT_EQ(bone->group.get(), g.get());
  EXPECT_EQ(g->valid, 0);
  EXPECT_EQ(g->pointlights->Count(), 0);
  EXPECT_EQ(world->root->subgroups->Count(), 0);
}

}  // namespace
}  // namespace gh::test

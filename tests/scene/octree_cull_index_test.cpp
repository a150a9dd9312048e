// The visibility walk's packed copy of the octree lists: the walk offers exactly what the
// specified walk over the lists offers, in the same order, for worlds large enough for
// the grid, after moves with and without placement, with boxes changed behind the
// engine's back, and when callbacks move or free entities while it runs (also as the
// camera pass's walk, which prefetches the entities ahead); and the entities it passed
// over answer "culled" for the rest of the pass.
#include "scene/octree_cull_index.h"

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/engine_globals.h"
#include "scene/octree.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using CullIndex = SceneTest;
using Sequence = std::vector<TEntity*>;

// The walk as specified, over the lists, with the cull test on every entity.
void SpecifiedWalk(TOctreeNode& n, CullCamera& camera, int frustumTest, Sequence& out) {
  for (int c = 0; c <= 3; ++c) {
    if (!n.entities[size_t(c)]) continue;
    Ref<TList> list = n.entities[size_t(c)];
    for (Object* o : *list) {
      auto* e = static_cast<TEntity*>(o);
      if (e->_hidden == 0 && e->Culled(&camera) == 0) out.push_back(e);
    }
  }
  if (n.IsLeaf()) return;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        TOctreeNode* child = n.child[i][j][k].get();
        if (!child || child->totalentities <= 0 || !child->DetermineVisibleRanges(&camera)) continue;
        int test = frustumTest;
        if (test) {
          if (camera.CullsBox(child->Cube())) continue;
          if (camera.FrustumContainsBox(child->Cube())) test = 0;
        }
        SpecifiedWalk(*child, camera, test, out);
      }
}

Sequence Expected(TWorld& world, CullCamera& camera) {
  Sequence out;
  ++CullTick;
  SpecifiedWalk(*world.octree, camera, 1, out);
  return out;
}

Sequence* gOffered = nullptr;
int Record(TEntity* e, CullCamera*, Object*) {
  gOffered->push_back(e);
  return 0;
}

// Walks run as the camera pass's, whose callback draws: they prefetch the entities ahead.
bool gDrawingWalks = false;

Sequence Walked(TWorld& world, CullCamera& camera, TOctreeNode::VisibleEntityFn callback = &Record) {
  Sequence out;
  gOffered = &out;
  ++CullTick;
  world.octree->ForEachVisibleEntityDo(&camera, callback, nullptr, 1, gDrawingWalks);
  gOffered = nullptr;
  return out;
}

// The walks that must offer the same whether they prefetch for a draw or not.
class CullIndexWalk : public SceneTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    gDrawingWalks = GetParam();
  }
  void TearDown() override {
    gDrawingWalks = false;
    SceneTest::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Prefetching, CullIndexWalk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Drawing" : "Plain"; });

// Towns of boxes standing on the ground (straddling y = 0, so most stay in the root's
// large lists), some floating, a few huge, every view class.
std::vector<Ref<TestEntity>> Town(int count, std::mt19937& rng) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<Ref<TestEntity>> out;
  for (int n = 0; n < count; ++n) {
    const float half = n % 97 == 0 ? uniform(100, 3000) : uniform(0.2f, 4);
    const float y = n % 5 == 4 ? uniform(-200, 200) : half - uniform(0, 0.3f);
    out.push_back(MakeBox({uniform(-400, 400), y, uniform(-400, 400)}, half));
    out.back()->viewdistance = n % 5 == 3 ? 4 : n % 4;
    if (n % 50 == 7) out.back()->cullaabb = 1;
  }
  return out;
}

// A town of count boxes placed in the octree and a camera looking along -z from z = 300
// as far as reach.
struct TownView {
  TownView(int count, unsigned seed, float reach) : rng(seed), town(Town(count, rng)) {
    currentworld->UpdateOctree();
    camera->Aim({0, 5, 300}, 0, reach);
  }
  std::mt19937 rng;
  std::vector<Ref<TestEntity>> town;
  Ref<FrustumCamera> camera = New<FrustumCamera>();
};

TEST_P(CullIndexWalk, WalkOffersWhatTheListsOfferInTheirOrder) {
  std::mt19937 rng(15);
  std::vector<Ref<TestEntity>> town = Town(3000, rng);
  world->UpdateOctree();
  int largest = 0;
  for (int c = 0; c < 4; ++c)
    if (world->octree->entities[size_t(c)]) largest = std::max(largest, world->octree->entities[size_t(c)]->Count());
  ASSERT_GE(largest, OctreeCullIndex::kGridMinimum);  // the grid is in play

  Ref<FrustumCamera> frustum = New<FrustumCamera>();
  Ref<BoxCamera> box = New<BoxCamera>();
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  size_t offered = 0;
  for (int view = 0; view < 40; ++view) {
    const Vec3f eye{uniform(-300, 300), uniform(1, 30), uniform(-300, 300)};
    frustum->Aim(eye, uniform(0, 360), uniform(20, 600));
    frustum->islight = view % 7 == 3;  // a light's pass: ranges from the light, no far range
    frustum->describesShape = view % 5 != 2;
    box->SetPositionf(eye.x, eye.y, eye.z, 1);
    box->view.x0 = eye.x - uniform(10, 300), box->view.x1 = eye.x + uniform(10, 300);
    box->view.y0 = -50, box->view.y1 = 50;
    box->view.z0 = eye.z - uniform(10, 300), box->view.z1 = eye.z + uniform(10, 300);
    box->view.Update();
    box->projMode = view % 6 == 5 ? 2 : 1;  // orthographic: no class ranges
    for (BoxCamera* camera : {static_cast<BoxCamera*>(frustum.get()), box.get()}) {
      const Sequence expected = Expected(*world, *camera);
      ASSERT_EQ(Walked(*world, *camera), expected) << "view " << view;
      offered += expected.size();
    }
    // Between views a tenth of the town moves; every other time the octree places it.
    for (size_t n = size_t(view) % 10; n < town.size(); n += 10) {
      TestEntity& e = *town[n];
      Vec3f p = e.WorldPosition();
      e.SetPositionf(p.x + uniform(-40, 40), p.y, p.z + uniform(-40, 40), 1);
    }
    if (view % 2) world->UpdateOctree();
  }
  EXPECT_GT(offered, 1000u);
}

TEST_F(CullIndex, EdgeCasesOfPlacementKeepTheWalkRight) {
  TownView t(600, 3, 800);
  FrustumCamera& camera = *t.camera;
  // Straddling the centre, larger than the world, and one crossing from leaf to leaf.
  Ref<TestEntity> centre = MakeBox({0, 0, 0}, 2);
  Ref<TestEntity> huge = MakeBox({0, 0, 0}, 5000);
  Ref<TestEntity> mover = MakeBox({100.5f, 100.5f, 100.5f}, 1);
  world->UpdateOctree();
  EXPECT_EQ(centre->octreenode.get(), world->octree.get());
  EXPECT_EQ(huge->octreenode.get(), world->octree.get());
  TOctreeNode* leaf = mover->octreenode.get();
  ASSERT_TRUE(leaf && leaf->IsLeaf());
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));

  mover->SetPositionf(140, 101, 101, 0);
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));  // moved, not yet placed
  world->UpdateOctree();
  EXPECT_NE(mover->octreenode.get(), leaf);
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));

  // Many leave the root's lists and come back: holes, compaction, a new grid.
  for (size_t n = 0; n < t.town.size(); n += 2) t.town[n]->Hide();
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));
  for (size_t n = 0; n < t.town.size(); n += 2) t.town[n]->Show();
  world->UpdateOctree();
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));
}

TEST_F(CullIndex, BoxesChangedBehindTheEnginesBackAreSeen) {
  TownView t(800, 4, 400);
  FrustumCamera& camera = *t.camera;
  std::vector<Ref<TestEntity>>& town = t.town;
  Walked(*world, camera);

  // Far behind the camera, then its box written into view directly (as a script could).
  TestEntity& e = *town[1];
  e.SetPositionf(0, 0, 900, 1);
  world->UpdateOctree();
  Sequence away = Walked(*world, camera);
  ASSERT_EQ(std::count(away.begin(), away.end(), &e), 0);
  AABBf b = e.recursiveaabb->Value();
  b.cz = 250, b.z0 = 249, b.z1 = 251;
  e.recursiveaabb->Set(b);
  Sequence expected = Expected(*world, camera);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), &e), 1);
  EXPECT_EQ(Walked(*world, camera), expected);

  // A view class written directly, as a script's field write does.
  TestEntity& f = *town[2];
  f.viewdistance = f.viewdistance == 0 ? 3 : 0;
  f.FieldsWritten();
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));

  // A box taken over by a second entity: both are tested against it from then on.
  TestEntity& g = *town[6];  // classes 2 and 3: in reach where it is moved
  TestEntity& h = *town[7];
  h.recursiveaabb = g.recursiveaabb;
  h.FieldsWritten();
  AABBf gb = g.recursiveaabb->Value();
  gb.cx = 0, gb.cy = 0, gb.cz = 250, gb.x0 = gb.y0 = -1, gb.x1 = gb.y1 = 1, gb.z0 = 249, gb.z1 = 251;
  g.recursiveaabb->Set(gb);
  expected = Expected(*world, camera);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), &h), 1);
  EXPECT_EQ(Walked(*world, camera), expected);
}

// Callbacks that change the world while the walk runs: the entities not yet reached are
// seen as they are when reached.
TEntity* gMoveIntoView = nullptr;
TEntity* gFree = nullptr;
int MoveAnother(TEntity* e, CullCamera*, Object*) {
  gOffered->push_back(e);
  if (gMoveIntoView) {
    gMoveIntoView->SetPositionf(0, 0, 250, 1);
    gMoveIntoView = nullptr;
  }
  if (gFree) {
    Ref<TEntity> keep(gFree);
    gFree->Free();
    gFree = nullptr;
  }
  return 0;
}

TEST_P(CullIndexWalk, CallbacksThatMoveOrFreeEntitiesDuringTheWalk) {
  TownView t(800, 5, 400);
  FrustumCamera& camera = *t.camera;
  // Last in the root's class-1 list, far behind the camera.
  Ref<TestEntity> late = MakeBox({0, 0, 900}, 1);
  world->UpdateOctree();
  ASSERT_EQ(late->octreenode.get(), world->octree.get());
  Sequence before = Walked(*world, camera);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), late.get()), 0);

  // The first callback moves it into view: the walk reaches it there.
  gMoveIntoView = late.get();
  Sequence during = Walked(*world, camera, &MoveAnother);
  EXPECT_EQ(std::count(during.begin(), during.end(), late.get()), 1);

  // The first callback frees an entity the walk would offer later: it is not offered.
  Sequence now = Walked(*world, camera);
  ASSERT_GE(now.size(), 2u);
  TEntity* doomed = now.back();
  gFree = doomed;
  Sequence freeing = Walked(*world, camera, &MoveAnother);
  EXPECT_EQ(std::count(freeing.begin(), freeing.end(), doomed), 0);
  EXPECT_EQ(freeing.size(), now.size() - 1);
  world->UpdateOctree();
  EXPECT_EQ(Walked(*world, camera), Expected(*world, camera));
}

TEST_F(CullIndex, TheWalksAnswersHoldForThePass) {
  TownView t(800, 6, 400);
  FrustumCamera& camera = *t.camera;
  Ref<TestEntity> behind = MakeBox({0, 0, 900}, 1);
  world->UpdateOctree();
  Walked(*world, camera);
  // Passed over by the walk, then moved into view in the same pass: still culled.
  behind->SetPositionf(0, 0, 250, 1);
  EXPECT_EQ(behind->Culled(&camera), 1);
  ++CullTick;
  EXPECT_EQ(behind->Culled(&camera), 0);

  // Found visible by a test of its own in a pass, then out of view: the pass's walk
  // still offers it, as the cached answer says.
  ++CullTick;
  EXPECT_EQ(behind->Culled(&camera), 0);
  camera.Aim({0, 5, -300}, 180, 400);
  Sequence offered;
  gOffered = &offered;
  world->octree->ForEachVisibleEntityDo(&camera, &Record, nullptr, 1);
  gOffered = nullptr;
  EXPECT_EQ(std::count(offered.begin(), offered.end(), behind.get()), 1);
}

}  // namespace
}  // namespace gh::test

// The entity cull test, the per-camera occlusion queries and the entity's draw step.
#include <vector>

#include "scene/entity_commands.h"
#include "scene/render_boundary.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/boundaries.h"

namespace gh::test {
namespace {

class EntityCulling : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    camera = New<BoxCamera>();
    e = MakeBox({0, 0, 0});
    e->viewdistance = 0;
    rho = e->aabb->Value().radius;
  }
  // Places the entity's centre at x on the camera's line of sight and starts a pass.
  int CulledAt(float x) {
    e->SetPositionf(x, 0, 0, 0);
    ++CullTick;
    return e->Culled(camera.get());
  }
  Ref<BoxCamera> camera;
  Ref<TestEntity> e;
  float rho = 0;
};

TEST_F(EntityCulling, DistanceClassesFarRangeAndShadowRange) {
  // Class 0, near range 50: a distance equal to the range is not culled.
  EXPECT_EQ(CulledAt(50 + rho - 0.5f), 0);
  EXPECT_EQ(CulledAt(50 + rho), 0);
  EXPECT_EQ(CulledAt(50 + rho + 0.5f), 1);
  // Class 3 uses the camera's own far range slot.
  e->viewdistance = 3;
  EXPECT_EQ(CulledAt(900), 0);
  // Orthographic: only the far range counts.
  e->viewdistance = 0;
  camera->projMode = 2;
  EXPECT_EQ(CulledAt(900), 0);
  EXPECT_EQ(CulledAt(1000 + rho + 1), 1);
  // A light: its own ranges and the entity's shadow range, but not the camera's far range.
  camera->projMode = 1;
  camera->islight = 1;
  camera->farRange = 1;
  EXPECT_EQ(CulledAt(40), 0);
  e->shadowdistance = 10;
  EXPECT_EQ(CulledAt(9), 0);
  EXPECT_EQ(CulledAt(11), 1);
  e->shadowdistance = 0;
  camera->directionalRange = 20;
  EXPECT_EQ(CulledAt(21), 1);
  // An entity of the pick-only class is culled everywhere but at the camera.
  camera->directionalRange = 0;
  e->viewdistance = 4;
  EXPECT_EQ(CulledAt(5), 1);
}

TEST_F(EntityCulling, TheResultIsKeptForOnePass) {
  EXPECT_EQ(CulledAt(10), 0);
  e->SetPositionf(5000, 0, 0, 0);
  EXPECT_EQ(e->Culled(camera.get()), 0);  // the same pass: still the first answer
  ++CullTick;
  EXPECT_EQ(e->Culled(camera.get()), 1);
}

TEST_F(EntityCulling, FrustumAndClipPlanesApplyOnlyWhileFrustumTestsAreOn) {
  camera->view.x0 = camera->view.y0 = camera->view.z0 = 100;
  camera->view.x1 = camera->view.y1 = camera->view.z1 = 200;
  EXPECT_EQ(CulledAt(10), 1);
  frustumtestflag = 0;
  EXPECT_EQ(CulledAt(10), 0);
  frustumtestflag = 1;

  camera->view.x0 = camera->view.y0 = camera->view.z0 = -1000;
  camera->clipPlanes.push_back({-1, 0, 0, 5});  // keeps x <= 5
  EXPECT_EQ(CulledAt(10), 0);                   // clip planes only with cullaabb
  e->cullaabb = 1;
  EXPECT_EQ(CulledAt(10), 1);
  EXPECT_EQ(CulledAt(5 + rho - 0.01f), 0);
}

TEST_F(EntityCulling, OcclusionUsesTheNewestAvailableResult) {
  EXPECT_EQ(e->OcclusionCulled(camera.get()), 0);
  Ref<FakeQuery> previous = New<FakeQuery>();
  Ref<FakeQuery> current = New<FakeQuery>();
  e->SetQuery(camera.get(), current.get(), 0);
  e->SetQuery(camera.get(), previous.get(), 1);
  previous->available = 1;
  previous->result = 3;
  EXPECT_EQ(e->OcclusionCulled(camera.get()), 1);  // the current one is still in flight
  current->available = 1;
  current->result = 4;
  EXPECT_EQ(e->OcclusionCulled(camera.get()), 0);
  current->result = 3;
  EXPECT_EQ(e->OcclusionCulled(camera.get()), 1);
  EXPECT_EQ(EntityCulled(e.get(), camera.get()), 1);
  occlusioncullingenabled = 0;
  EXPECT_EQ(e->OcclusionCulled(camera.get()), 0);
  occlusioncullingenabled = 1;
}

TEST_F(EntityCulling, QueriesAlternateAndOnlyOneIsInFlight) {
  struct Queries : RenderBoundary {
    std::vector<Ref<FakeQuery>> made;
    Ref<OcclusionQuery> NewQuery() override {
      made.push_back(New<FakeQuery>());
      return made.back();
    }
  } queries;
  UseAnswers<RenderBoundary> use(queries);
  std::vector<Ref<FakeQuery>>& made = queries.made;
  camera->SetPositionf(0, 0, -20, 0);
  e->PerformQuery(camera.get());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(e->GetQuery(camera.get(), 0), made[0].get());
  e->PerformQuery(camera.get());  // the first is not answered yet
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->issued, 1);

  made[0]->available = 1;
  e->PerformQuery(camera.get());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(e->GetQuery(camera.get(), 1), made[0].get());
  made[1]->available = 1;
  e->PerformQuery(camera.get());  // the previous object is reset and reused
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->resets, 1);
  EXPECT_EQ(e->GetQuery(camera.get(), 0), made[0].get());
  EXPECT_EQ(e->GetQuery(camera.get(), 1), made[1].get());
  EXPECT_EQ(world->queriesperformed, 4);

  // A camera inside the box forgets its queries and is never culled by occlusion.
  camera->SetPositionf(0, 0, 0, 0);
  e->PerformQuery(camera.get());
  EXPECT_EQ(e->GetQuery(camera.get(), 0), nullptr);
  EXPECT_EQ(e->GetQuery(camera.get(), 1), nullptr);
}

TEST_F(EntityCulling, DrawQueuesQueriesCountsAndCallsBack) {
  static int once = 0, each = 0;
  once = each = 0;
  e->DrawCallback = [](TEntity*, CullCamera*) { return ++once; };
  e->DrawEachCallback = [](TEntity*, CullCamera*) { return ++each; };
  e->EnableQueries();
  camera->occlusionCapacity = 2;
  e->Draw(camera.get(), 0);
  e->Draw(camera.get(), 0);
  EXPECT_EQ(once, 1);  // once per render
  EXPECT_EQ(each, 2);
  EXPECT_EQ(camera->occlusionEntities.size(), 1u);  // the last slot stays empty
  EXPECT_EQ(world->stats_entitiesdrawn, 2);
  world->renderticks += 1;
  e->Draw(camera.get(), 0);
  EXPECT_EQ(once, 2);

  // A light draws nothing for an entity that casts no shadow.
  camera->islight = 1;
  e->castshadows = 0;
  e->Draw(camera.get(), 0);
  EXPECT_EQ(each, 3);

  // Children are drawn when visible, renderable and not culled.
  camera->islight = 0;
  Ref<TestEntity> kid = MakeBox({1, 0, 0});
  Ref<TPivot> empty = CreatePivot(nullptr);
  kid->SetParent(e.get(), 0);
  empty->SetParent(e.get(), 0);
  kid->DrawEachCallback = e->DrawEachCallback;
  empty->DrawEachCallback = e->DrawEachCallback;
  ++CullTick;
  e->Draw(camera.get(), 1);
  EXPECT_EQ(each, 5);
}

}  // namespace
}  // namespace gh::test

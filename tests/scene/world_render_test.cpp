// The world's render pass as far as the world decides it: the default element mask,
// which cameras render and count, and which moved meshes are re-associated with their
// lights. The renderer's side is stood in for by the render boundary's answers, the
// meshes' lights by the asset boundary's.
#include <gtest/gtest.h>

#include <vector>

#include "math/tmat.h"
#include "scene/asset_boundary.h"
#include "scene/pivot.h"
#include "scene/render_boundary.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/boundaries.h"

namespace gh {
namespace {

std::vector<TEntity*> rendered, relit;

// A "camera" renders unless hidden.
struct TracedCameras : RenderBoundary {
  bool CameraRenders(TEntity* camera) override { return camera->_hidden == 0; }
  void RenderCamera(TEntity* camera) override { rendered.push_back(camera); }
};

struct TracedLights : AssetBoundary {
  void UpdateAffectedLights(TEntity* mesh) override { relit.push_back(mesh); }
};

class WorldRender : public test::SceneTest {
protected:
  void SetUp() override {
    test::SceneTest::SetUp();
    rendered.clear();
    relit.clear();
  }
  void Moved(TEntity* mesh) {
    world->meshupdatemap.push_back(mesh);
    world->meshupdatecount = static_cast<int>(world->meshupdatemap.size());
    mesh->addedToUpdateList = 1;
  }
  TracedCameras cameras;
  test::UseAnswers<RenderBoundary> use{cameras};
  TracedLights lights;
  test::UseAnswers<AssetBoundary> useLights{lights};
};

TEST_F(WorldRender, RendersEveryCameraThatRendersAndCountsIt) {
  Ref<TEntity> a = CreatePivot(nullptr), hidden = CreatePivot(nullptr), b = CreatePivot(nullptr);
  hidden->Hide();
  for (TEntity* c : {a.get(), hidden.get(), b.get()}) world->cameras->AddLast(c);
  world->Render(0);
  EXPECT_EQ(world->renderelements, 0xB313);
  EXPECT_EQ(rendered, (std::vector<TEntity*>{a.get(), b.get()}));
  EXPECT_EQ(world->GetRenderTicks(), 2);
  world->Render(0x10);
  EXPECT_EQ(world->renderelements, 0x10);
  EXPECT_EQ(world->renderticks, 4);
}

TEST_F(WorldRender, OnlyMeshesThatMovedSinceTheLastRenderAreRelit) {
  Ref<TEntity> fresh = CreatePivot(nullptr), still = CreatePivot(nullptr), turned = CreatePivot(nullptr),
               freed = CreatePivot(nullptr);
  for (TEntity* m : {fresh.get(), still.get(), turned.get(), freed.get()}) Moved(m);
  world->Render(0);  // never rendered before: every living mesh is relit
  EXPECT_EQ(relit.size(), 4u);
  relit.clear();

  for (TEntity* m : {still.get(), turned.get(), freed.get()}) Moved(m);
  turned->SetRotationf(0, 45, 0, 1);
  freed->SetPositionf(1, 0, 0, 1);
  freed->Free();
  still->mat->iw = 5;  // the fourth column is not compared
  world->Render(0);
  EXPECT_EQ(relit, std::vector<TEntity*>{turned.get()});
  EXPECT_EQ(world->meshupdatecount, 0);
  EXPECT_TRUE(world->meshupdatemap.empty());
  EXPECT_EQ(still->addedToUpdateList, 0);
  EXPECT_EQ(still->lastRenderMatrix->iw, 5) << "the whole matrix is remembered";
}

}  // namespace
}  // namespace gh

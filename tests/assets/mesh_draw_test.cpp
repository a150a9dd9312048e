// What a mesh queues in a camera pass, and how it keeps the shadow-casting lights that
// hold it up to date: a camera that records and stub lights stand in for the renderer.
#include "assets/asset_answers.h"
#include "assets/mesh_commands.h"
#include "assets/primitives.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/assets/mesh_test_objects.h"
#include "tests/support/boundaries.h"

namespace gh::test {
namespace {

using MeshDraw = AssetsTest;

Ref<TMaterial> Material(int zsort, int overlay, int invisible, int castshadows = 1) {
  Ref<TMaterial> m = New<TMaterial>();
  m->reference = New<TMaterialReference>();
  m->reference->zsort = zsort;
  m->reference->overlay = overlay;
  m->reference->invisible = invisible;
  m->reference->castshadows = castshadows;
  return m;
}

TEST_F(MeshDraw, InstancesGoToEachSurfacesBatchQueuedOncePerPass) {
  Ref<RecordingCamera> camera = New<RecordingCamera>();
  Ref<TMesh> a = CreateCube(nullptr), b = DownCast<TMesh>(a->Copy(0).get());
  Ref<TMesh> plane = CreatePlane(nullptr);
  a->SetPositionf(1, 2, 3, 0);
  b->SetColorf(0.5f, 0.25f, 1, 0.75f, 0);
  for (TMesh* m : {a.get(), plane.get(), b.get()}) m->Draw(camera.get(), 1);

  // Each surface once, at the front as it first got an instance.
  ASSERT_EQ(camera->queue.size(), 2u);
  EXPECT_EQ(camera->queue[0], plane->GetSurface(1));
  EXPECT_EQ(camera->queue[1], a->GetSurface(1));
  TBatch* batch = a->GetSurface(1)->batch.get();
  ASSERT_EQ(batch->instance_count, 2);
  const float* first = batch->instanceMatrix.data();
  EXPECT_EQ(first[12], 1);
  EXPECT_EQ(first[14], 3);
  EXPECT_EQ(first[3], 1);  // opaque white in the fourth row
  EXPECT_EQ(first[15], 1);
  const float* second = first + 16;
  EXPECT_EQ(second[3], 0.5f);
  EXPECT_EQ(second[7], 0.25f);
  EXPECT_EQ(second[15], 0.75f);
  EXPECT_TRUE(batch->instanceAnimMatrixArray.empty());

  // A new pass after the batches were cleared queues afresh, and grows nothing.
  camera->EndPass();
  const size_t capacity = batch->instanceMatrix.size();
  a->Draw(camera.get(), 1);
  EXPECT_EQ(camera->queue.size(), 1u);
  EXPECT_EQ(batch->instance_count, 1);
  EXPECT_EQ(batch->instanceMatrix.size(), capacity);
  camera->EndPass();

  // Bone matrices go with the instance.
  a->animMatrix.assign(32, 0.0f);
  a->Draw(camera.get(), 1);
  ASSERT_EQ(batch->instanceAnimMatrixArray.size(), size_t(batch->maxinstances));
  EXPECT_EQ(batch->instanceAnimMatrixArray[0], a->animMatrix.data());
  EXPECT_EQ(a->Animated(), 1);
  camera->EndPass();
}

TEST_F(MeshDraw, SortedSurfacesGoToTheDepthSortedPassOverlaysNearer) {
  Ref<RecordingCamera> camera = New<RecordingCamera>();
  camera->sorts = true;
  camera->SetPositionf(0, 0, -10, 0);
  Ref<TMesh> m = CreateMesh(nullptr);
  Ref<TMaterial> glass = Material(1, 0, 0), decal = Material(1, 1, 0), plain = Material(0, 0, 0);
  for (TMaterial* mat : {glass.get(), decal.get(), plain.get()}) {
    Ref<TSurface> s = m->AddSurface(mat);
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 3; ++i) s->AddVertex(p + 3 * i, nullptr, nullptr, nullptr);
  }
  m->order = 7;
  m->UpdateLocalAABB();
  m->SetPositionf(0, 0, 2, 0);
  m->Draw(camera.get(), 1);
  ASSERT_EQ(camera->zsorted.size(), 2u);
  EXPECT_EQ(camera->zsorted[0].surface, m->GetSurface(1));
  EXPECT_EQ(camera->zsorted[0].entity, m.get());
  EXPECT_EQ(camera->zsorted[0].distanceSquared, 144);
  EXPECT_EQ(camera->zsorted[0].order, 7);
  EXPECT_EQ(camera->zsorted[1].distanceSquared, 144 - 0.01f);
  ASSERT_EQ(camera->queue.size(), 1u);
  EXPECT_EQ(camera->queue[0], m->GetSurface(3));
  camera->EndPass();

  // In the sorted pass itself, or without a sort map, everything is batched.
  camera->zsortpass = 1;
  m->Draw(camera.get(), 1);
  EXPECT_EQ(camera->queue.size(), 3u);
  EXPECT_TRUE(camera->zsorted.empty());
  camera->EndPass();
}

TEST_F(MeshDraw, InvisibleSurfacesAreQueuedInShadowPassesOnly) {
  Ref<RecordingCamera> camera = New<RecordingCamera>();
  Ref<TMesh> m = CreateCube(nullptr);
  Ref<TMaterial> hidden = Material(0, 0, 1);
  m->Paint(hidden.get(), 0);
  m->Draw(camera.get(), 1);
  EXPECT_TRUE(camera->queue.empty());
  camera->islight = 1;
  m->Draw(camera.get(), 1);
  EXPECT_EQ(camera->queue.size(), 1u);
  camera->EndPass();
  // A light skips meshes that cast no shadows.
  m->SetShadowMode(0, 0);
  m->Draw(camera.get(), 1);
  EXPECT_TRUE(camera->queue.empty());
  // A mesh whose sphere is outside the view queues nothing.
  camera->islight = 0;
  camera->view = AABBf{10, 10, 10, 20, 20, 20};
  m->Paint(nullptr, 0);
  m->Draw(camera.get(), 1);
  EXPECT_TRUE(camera->queue.empty());
}

TEST_F(MeshDraw, LightsHoldingAMeshAreFoundKeptAndRefreshed) {
  Ref<StubLight> near = New<StubLight>(kClassPointLight, 5), spot = New<StubLight>(kClassSpotLight, 5);
  Ref<StubLight> far = New<StubLight>(kClassPointLight, 1), dark = New<StubLight>(kClassPointLight, 5);
  Ref<StubLight> hiddenParent = New<StubLight>(kClassPointLight, 5);
  Ref<StubLight> hiddenChild = New<StubLight>(kClassPointLight, 5);
  far->SetPositionf(50, 0, 0, 0);
  dark->castshadows = 0;
  hiddenChild->SetParent(hiddenParent.get(), 0);
  hiddenParent->Hide();
  spot->affects = false;

  Ref<TMesh> m = CreateCube(nullptr);
  EXPECT_EQ(m->IsShadowCaster(), 1);
  m->UpdateAffectedLights();
  EXPECT_EQ(m->affectedLights->Count(), 1);
  EXPECT_TRUE(m->affectedLights->Contains(near.get()));
  EXPECT_TRUE(near->affectedMeshes->Contains(m.get()));
  EXPECT_EQ(near->refreshed.size(), 1u);

  // Moving refreshes the lights it leaves; the world's render finds them again.
  m->SetPositionf(0, 1, 0, 0);
  EXPECT_EQ(near->refreshed.size(), 2u);
  m->Hide();
  EXPECT_TRUE(m->affectedLights->IsEmpty());
  EXPECT_FALSE(near->affectedMeshes->Contains(m.get()));
  m->Show();
  EXPECT_EQ(m->addedToUpdateList, 1);
  AssetAnswers meshes;
  UseAnswers<AssetBoundary> use(meshes);
  world->Render(0);
  EXPECT_TRUE(m->affectedLights->Contains(near.get()));

  // A mesh that stops casting shadows leaves its lights; casting again finds them.
  const size_t before = near->refreshed.size();
  m->SetShadowMode(0, 0);
  EXPECT_FALSE(near->affectedMeshes->Contains(m.get()));
  EXPECT_EQ(near->refreshed.size(), before + 1);
  EXPECT_EQ(m->AddToUpdateList(), 0) << "the render emptied the queue and the mesh casts none";
  m->SetShadowMode(1, 0);
  EXPECT_TRUE(near->affectedMeshes->Contains(m.get()));

  // Surfaces painted with materials that cast no shadows make no shadow caster.
  Ref<TMaterial> noShadow = Material(0, 0, 0, 0);
  m->Paint(noShadow.get(), 0);
  EXPECT_EQ(m->IsShadowCaster(), 0);
  // Such a mesh only empties its own set: the light keeps its entry.
  m->Free();
  EXPECT_FALSE(m->affectedLights);
  EXPECT_TRUE(near->affectedMeshes->Contains(m.get()));
}

}  // namespace
}  // namespace gh::test

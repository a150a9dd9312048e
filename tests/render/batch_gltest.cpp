// Instanced batches through the camera pass: 40 copies of one mesh in one batch (two
// passes of 32 with instancing, 40 draws without it), each in its own colour, with the
// counters that report them; skinned surfaces drawn one by one with their bones.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/batch.h"
#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/surface.h"
#include "tests/render/camera_gl_support.h"

namespace gh {
namespace {

using test::CameraGL;
using test::Rgba;

// Run a second time by the test below with the instancing extension hidden.
bool WithoutInstancing() { return std::getenv("GH_BATCH_CHILD") != nullptr; }

class BatchGL : public CameraGL {};

TEST_F(BatchGL, FortyCopiesOfOneMeshDrawAsOneBatch) {
  EXPECT_EQ(InstancingSupported, WithoutInstancing() ? 0 : 1);
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 40);
  // An 8 x 5 grid, 2 units apart, each copy in its own colour.
  Ref<TMesh> first = Cube({0, 0, 10}, {1, 1, 1, 1});
  std::vector<Ref<TEntity>> copies;
  std::vector<Vec3f> where;
  std::vector<Rgba> colours;
  for (int i = 0; i < 40; ++i) {
    Ref<TEntity> c = i == 0 ? Ref<TEntity>(first) : first->Copy(0);
    const Vec3f at{float(i % 8) * 2 - 7, float(i / 8) * 2 - 4, 10};
    const Rgba colour = {(i * 37) % 256, (i * 91 + 40) % 256, 255 - i * 5, 255};
    c->SetPositionf(at.x, at.y, at.z, 1);
    c->SetColorf(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1, 0);
    copies.push_back(c);
    where.push_back(at);
    colours.push_back(colour);
  }
  trisrendered = 0;
  RenderWorld(0);
  EXPECT_EQ(world->stats_batchesdrawn, 1);
  EXPECT_EQ(world->BatchesDrawn, 1);
  EXPECT_EQ(world->MeshesDrawn, 40);
  EXPECT_EQ(world->BatchPassesDrawn, WithoutInstancing() ? 0 : 2);
  EXPECT_EQ(TrisRendered(0), 40 * 12) << "36 indices a cube";
  for (int i = 0; i < 40; ++i) {
    const Rgba got = PixelAt(where[size_t(i)]);
    EXPECT_TRUE(CameraGL::Near(got, colours[size_t(i)])) << i << ": " << test::Text(got);
  }
  // The pass cleared the batch behind it.
  EXPECT_EQ(first->GetSurface(1)->batch->instance_count, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchGL, WithoutTheInstancingExtensionTheCopiesDrawOneByOne) {
  if (WithoutInstancing()) GTEST_SKIP() << "the child run";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "GH_BATCH_CHILD=1 MESA_EXTENSION_OVERRIDE=-GL_ARB_draw_instanced '" + self +
                              "' --gtest_filter=BatchGL.FortyCopiesOfOneMeshDrawAsOneBatch > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "rerun it with the variables of: " << command;
}

TEST_F(BatchGL, SkinnedSurfacesDrawOneByOneWithTheirBones) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 40);
  Ref<TMesh> mesh = Cube({0, 0, 10}, {1, 0, 0, 1});
  TSurface* s = mesh->GetSurface(1);
  // Every vertex follows bone 0 with full weight; bone 0 moves it 3 units right.
  s->colorarray = nullptr;
  const int n = s->CountVertices();
  s->MakeArray(kRecordBoneIndices, n);
  TVertexArray* weights = s->MakeArray(kRecordBoneWeights, n);
  for (int v = 0; v < n; ++v) weights->data->PokeByte(int64_t(v) * 4, 255);
  s->bonecount = 1;
  s->Lock();
  mesh->animMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
  Ref<TEntity> other = mesh->Copy(0);
  other->SetPositionf(0, 2, 10, 1);
  static_cast<TMesh*>(other.get())->animMatrix = mesh->animMatrix;
  other->SetColorf(1, 1, 1, 1, 0);
  EXPECT_EQ(s->batch->UseInstancing(s), 0);
  RenderWorld(0);
  EXPECT_EQ(world->BatchesDrawn, 1);
  EXPECT_EQ(world->MeshesDrawn, 2);
  EXPECT_EQ(world->BatchPassesDrawn, 0) << "no instanced pass";
  EXPECT_TRUE(CameraGL::Near(PixelAt({3, 0, 10}), {255, 0, 0, 255})) << test::Text(PixelAt({3, 0, 10}));
  EXPECT_TRUE(CameraGL::Near(PixelAt({3, 2, 10}), {255, 255, 255, 255})) << test::Text(PixelAt({3, 2, 10}));
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 10}), {0, 0, 0, 255})) << "moved away by its bone";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchGL, PerInstanceQueriesLeaveOutInstancesHiddenBehindAWall) {
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 40);
  Ref<TMesh> wall = Cube({0, 0, 5}, {0, 0, 1, 1});
  wall->SetScalef(4, 4, 1);
  // A draw callback keeps the batch off the instanced path, where queries apply.
  static int calls = 0;
  calls = 0;
  Ref<TMaterial> counted = CreateMaterial();
  counted->reference->DrawCallback = [](TMaterial*, Object* entity) {
    EXPECT_EQ(entity, nullptr) << "the batch records no entities";
    return ++calls;
  };
  Ref<TMesh> hidden = Cube({0, 0, 10}, {1, 0, 0, 1});
  hidden->Paint(counted.get(), 0);
  Ref<TEntity> seen = hidden->Copy(0);
  seen->SetPositionf(6, 0, 10, 1);
  TSurface* surface = hidden->GetSurface(1);
  TBatch* batch = surface->batch.get();
  EXPECT_EQ(batch->UseInstancing(surface), 0);

  RenderWorld(0);       // places the cubes in the octree, with the render's settings
  calls = 0;
  camera->DrawBegin();  // queues both cubes' instances
  ASSERT_EQ(batch->instance_count, 2);
  wall->GetSurface(1)->batch->Draw(wall->GetSurface(1), 0);
  wall->GetSurface(1)->batch->Clear();
  batch->PerformQueries(surface);
  EXPECT_EQ(batch->useconditionalrender, 1);
  EXPECT_EQ(batch->query.size(), 2u);
  glFinish();  // the draws do not wait for answers: these are in by now
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  batch->Draw(surface, 0);
  EXPECT_EQ(calls, 2);
  batch->Clear();
  EXPECT_EQ(batch->useconditionalrender, 0);
  const Rgba hiddenPixel = PixelAt({0, 0, 10}), seenPixel = PixelAt({6, 0, 10});
  camera->DrawEnd();
  EXPECT_TRUE(Near(hiddenPixel, {0, 0, 0, 255})) << test::Text(hiddenPixel);
  EXPECT_TRUE(Near(seenPixel, {255, 0, 0, 255})) << test::Text(seenPixel);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchGL, ASurfaceWithMoreBonesThanTheTexturesHoldIsNotSkinned) {
  Ref<TMesh> mesh = Cube({0, 0, 10}, {1, 0, 0, 1});
  TSurface* s = mesh->GetSurface(1);
  s->MakeArray(kRecordBoneIndices, s->CountVertices());
  s->bonecount = 5000;
  s->Lock();
  mesh->animMatrix.assign(16, 0.0f);  // one bone given: never read past it
  RenderWorld(0);
  EXPECT_EQ(world->MeshesDrawn, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh

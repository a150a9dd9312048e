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

// Run a second time by the tests below with the instancing or conditional rendering
// extension hidden.
bool WithoutInstancing() { return std::getenv("GH_BATCH_CHILD") != nullptr; }
// Set in the child run started by WithoutConditionalRenderingHiddenInstancesAreDrawnAnyway, where
// the queries test expects the hidden cube to be drawn after all.
bool WithoutConditionalRender() { return std::getenv("GH_BATCH_NO_CONDITIONAL") != nullptr; }

// Runs one test of this program again with an environment of its own; 0 when it passed.
int RunAgain(const std::string& environment, const std::string& test) {
  // The child runs this same test binary, found through the running process's link in /proc.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // Assignments put before the command reach the child's environment only; its output is thrown
  // away, and std::system's status is 0 only when the filtered test passed.
  const std::string command = environment + " '" + self + "' --gtest_filter=" + test + " > /dev/null 2>&1";
  return std::system(command.c_str());
}

// The suite name is what the --gtest_filter strings of the reruns below name, so renaming it
// breaks them.
class BatchGL : public CameraGL {};

TEST_F(BatchGL, FortyCopiesOfOneMeshDrawAsOneBatch) {
  // 0 in the child run, where the Mesa override hides GL_ARB_draw_instanced.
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
    // Entity 0 is the mesh itself and the rest are copies of it, so that all 40 share one batch,
    // as BatchesDrawn == 1 expects.
    Ref<TEntity> c = i == 0 ? Ref<TEntity>(first) : first->Copy(0);
    // Columns run from x -7 (i 0) to 7 (i % 8 == 7) and rows from y -4 to 4 (i / 8 == 4), a grid
    // centred on the camera's axis.
    const Vec3f at{float(i % 8) * 2 - 7, float(i / 8) * 2 - 4, 10};
    // Each copy gets a different colour, e.g. i 0 gives (0, 40, 255) and i 39 gives (163, 5, 60),
    // so an instance drawn at another's place is caught.
    const Rgba colour = {(i * 37) % 256, (i * 91 + 40) % 256, 255 - i * 5, 255};
    c->SetPositionf(at.x, at.y, at.z, 1);
    c->SetColorf(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1, 0);
    copies.push_back(c);
    where.push_back(at);
    colours.push_back(colour);
  }
  // Zeroed so that TrisRendered reports only this render.
  trisrendered = 0;
  RenderWorld(0);
  EXPECT_EQ(world->stats_batchesdrawn, 1);
  EXPECT_EQ(world->BatchesDrawn, 1);
  EXPECT_EQ(world->MeshesDrawn, 40);
  // With instancing, 40 instances take a pass of 32 and a pass of 8; without it no instanced pass
  // is made.
  EXPECT_EQ(world->BatchPassesDrawn, WithoutInstancing() ? 0 : 2);
  // 12 triangles a cube times 40 copies is 480.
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
  // A child run skips the tests that start children, so no child starts another.
  if (WithoutInstancing() || WithoutConditionalRender()) GTEST_SKIP() << "the child run";
  // A leading minus in MESA_EXTENSION_OVERRIDE hides that extension from Mesa drivers.
  const std::string environment = "GH_BATCH_CHILD=1 MESA_EXTENSION_OVERRIDE=-GL_ARB_draw_instanced";
  for (const char* test :
       {"BatchGL.FortyCopiesOfOneMeshDrawAsOneBatch", "BatchGL.ThirtyTwoBitIndicesDrawWithTheirOwnType"})
    EXPECT_EQ(RunAgain(environment, test), 0) << "rerun " << test << " with " << environment;
}

TEST_F(BatchGL, WithoutConditionalRenderingHiddenInstancesAreDrawnAnyway) {
  if (WithoutInstancing() || WithoutConditionalRender()) GTEST_SKIP() << "the child run";
  const std::string environment = "GH_BATCH_NO_CONDITIONAL=1 MESA_EXTENSION_OVERRIDE=-GL_NV_conditional_render";
  const char* test = "BatchGL.PerInstanceQueriesLeaveOutInstancesHiddenBehindAWall";
  EXPECT_EQ(RunAgain(environment, test), 0) << "rerun " << test << " with " << environment;
}

TEST_F(BatchGL, ThirtyTwoBitIndicesDrawWithTheirOwnType) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 40);
  // Past 65535 vertices a sphere's indices are 32 bits wide.
  Ref<TMesh> sphere = CreateSphere(100, nullptr);
  TSurface* s = sphere->GetSurface(1);
  // Checked first, since the test only means something if the index type is 32-bit.
  ASSERT_EQ(s->indicearray->type_, GL_UNSIGNED_INT);
  sphere->SetPositionf(-2, 0, 10, 1);
  sphere->SetColorf(1, 0, 0, 1, 0);
  Ref<TEntity> copy = sphere->Copy(0);
  copy->SetPositionf(2, 0, 10, 1);
  copy->SetColorf(0, 1, 0, 1, 0);
  trisrendered = 0;
  RenderWorld(0);
  EXPECT_EQ(world->MeshesDrawn, 2);
  // The original and its copy share one batch, so one instanced pass.
  EXPECT_EQ(world->BatchPassesDrawn, WithoutInstancing() ? 0 : 1);
  // Each sphere's triangle count is its index count over 3; two spheres are drawn.
  EXPECT_EQ(TrisRendered(0), 2 * s->CountIndices() / 3);
  EXPECT_TRUE(CameraGL::Near(PixelAt({-2, 0, 10}), {255, 0, 0, 255})) << test::Text(PixelAt({-2, 0, 10}));
  EXPECT_TRUE(CameraGL::Near(PixelAt({2.3f, 0.3f, 10}), {0, 255, 0, 255})) << test::Text(PixelAt({2.3f, 0.3f, 10}));
  // The point between the spheres keeps the clear colour.
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 10}), {0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchGL, TheDefaultShaderMultipliesInstanceAndMaterialColours) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  Ref<TMaterial> tinted = CreateMaterial();
  const float colour[4] = {1, 0.5f, 0.5f, 1};
  tinted->SetColor(colour);
  Ref<TMesh> plain = Cube({-1, 0, 5}, {0.5f, 1, 1, 1});
  Ref<TMesh> painted = Cube({1, 0, 5}, {0.5f, 1, 1, 1});
  painted->Paint(tinted.get(), 0);
  RenderWorld(0);
  // The plain cube keeps its own colour, 0.5 in red giving 128.
  EXPECT_TRUE(CameraGL::Near(PixelAt({-1, 0, 4.5f}), {128, 255, 255, 255})) << test::Text(PixelAt({-1, 0, 4.5f}));
  // The material's (1, 0.5, 0.5) times the instance's (0.5, 1, 1) gives 0.5 in every channel, 128.
  EXPECT_TRUE(CameraGL::Near(PixelAt({1, 0, 4.5f}), {128, 128, 128, 255})) << test::Text(PixelAt({1, 0, 4.5f}));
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
  // Four weight bytes per vertex; setting the first to 255 gives full weight to the first bone
  // slot.
  for (int v = 0; v < n; ++v) weights->data->PokeByte(int64_t(v) * 4, 255);
  s->bonecount = 1;
  s->Lock();
  // Column-major, with the translation (3, 0, 0) in elements 12 to 14.
  mesh->animMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
  Ref<TEntity> other = mesh->Copy(0);
  other->SetPositionf(0, 2, 10, 1);
  // The bone matrix belongs to each mesh, so the copy is given the same one; it then shows at (3,
  // 2).
  static_cast<TMesh*>(other.get())->animMatrix = mesh->animMatrix;
  other->SetColorf(1, 1, 1, 1, 0);
  // Skinned surfaces stay off the instanced path.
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
  // Scaled up, the wall at z 5 stands between the camera and the cube at (0, 0, 10), but not the
  // one at x 6.
  wall->SetScalef(4, 4, 1);
  // A draw callback keeps the batch off the instanced path, where queries apply.
  static int calls = 0;
  calls = 0;
  Ref<TMaterial> counted = CreateMaterial();
  // Runs once for each instance the batch draws, so calls counts the draws.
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

  RenderWorld(0);  // places the cubes in the octree, with the render's settings
  // Drops the counts left by the RenderWorld above.
  calls = 0;
  camera->DrawBegin();  // queues both cubes' instances
  ASSERT_EQ(batch->instance_count, 2);
  // The wall is drawn first so its depth is in place when the queries run; clearing its batch
  // empties that queue afterwards.
  wall->GetSurface(1)->batch->Draw(wall->GetSurface(1), 0);
  wall->GetSurface(1)->batch->Clear();
  // One occlusion query for each queued instance, tested against the wall's depth.
  batch->PerformQueries(surface);
  EXPECT_EQ(batch->useconditionalrender, 1);
  EXPECT_EQ(batch->query.size(), 2u);
  glFinish();  // the draws do not wait for answers: these are in by now
  glClearColor(0, 0, 0, 1);
  // Wall and depth are wiped, so the hidden cube can only be left out by its query answer, not by
  // depth.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  batch->Draw(surface, 0);
  // The callback runs for both instances, the hidden one included, whatever the queries answered.
  EXPECT_EQ(calls, 2);
  batch->Clear();
  // Clear also turns conditional rendering back off for the next use of the batch.
  EXPECT_EQ(batch->useconditionalrender, 0);
  // Read before DrawEnd, while the batch's draw is still in the back buffer.
  const Rgba hiddenPixel = PixelAt({0, 0, 10}), seenPixel = PixelAt({6, 0, 10});
  camera->DrawEnd();
  // Without the extension nothing is left out: the queries are issued but not honoured.
  const Rgba hiddenWant = WithoutConditionalRender() ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 255};
  EXPECT_TRUE(Near(hiddenPixel, hiddenWant)) << test::Text(hiddenPixel);
  EXPECT_TRUE(Near(seenPixel, {255, 0, 0, 255})) << test::Text(seenPixel);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchGL, ASurfaceWithMoreBonesThanTheTexturesHoldIsSkippedWithOneWarning) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 40);
  Ref<TMesh> mesh = Cube({0, 0, 10}, {1, 0, 0, 1});
  TSurface* s = mesh->GetSurface(1);
  s->MakeArray(kRecordBoneIndices, s->CountVertices());
  // Far more bones than the bone textures can hold.
  s->bonecount = 5000;
  s->Lock();
  // Sixteen floats are a single bone matrix, so skinning with 5000 bones would read past it; the
  // surface must be skipped first.
  mesh->animMatrix.assign(16, 0.0f);  // one bone given: never read past it
  Ref<TMesh> plain = Cube({3, 0, 10}, {0, 1, 0, 1});
  testing::internal::CaptureStdout();
  RenderWorld(0);
  // A second render checks that the warning is not printed again.
  RenderWorld(0);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Both meshes are counted, though the skinned one draws nothing.
  EXPECT_EQ(world->MeshesDrawn, 2);
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 10}), {0, 0, 0, 255})) << test::Text(PixelAt({0, 0, 10}));
  EXPECT_TRUE(CameraGL::Near(PixelAt({3, 0, 10}), {0, 255, 0, 255}));
  const std::string warning = "Surface with 5000 bones cannot be skinned.";
  const size_t first = printed.find(warning);
  EXPECT_NE(first, std::string::npos) << printed;
  // A search from just past the first match finds no second warning.
  EXPECT_EQ(printed.find(warning, first + 1), std::string::npos) << "one warning: " << printed;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh

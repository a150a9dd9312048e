// The camera pass on the software driver: occlusion queries that cull an entity behind
// a wall, the depth-sorted pass's order, the debug outlines of bodies and entity boxes,
// and the state the pass leaves behind.
#include <functional>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/shader.h"
#include "assets/surface.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "render/corona.h"
#include "render/light_commands.h"
#include "render/point_light.h"
#include "render/query.h"
#include "render/spot_light.h"
#include "render/zsort.h"
#include "scene/bone.h"
#include "scene/entity_commands.h"
#include "scene/pivot.h"
#include "tests/render/camera_gl_support.h"

namespace gh {
namespace {

using test::CameraGL;
using test::Rgba;

class CameraPassGL : public CameraGL {
protected:
  // Renders frames until the test holds (at most 10), finishing each.
  bool RenderUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 10; ++frame) {
      RenderWorld(0);
      glFinish();
      if (done()) return true;
    }
    return false;
  }
  // The x of the first pixel of row y in [x0, x1) within 2 of the colour; -1 when none.
  static int FindInRow(int y, int x0, int x1, const Rgba& colour) {
    for (int x = x0; x < x1; ++x)
      if (Near(Pixel(x, y), colour)) return x;
    return -1;
  }
  // The pixels of the whole back buffer within 2 of the colour.
  static int CountInFrame(const Rgba& colour) {
    std::vector<unsigned char> p(size_t(test::kWindowWidth) * test::kWindowHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, test::kWindowWidth, test::kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int count = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (Near({p[i], p[i + 1], p[i + 2], 255}, colour)) ++count;
    return count;
  }
  // A pixel of the colour within 2 pixels of x, y.
  static bool NearPixel(int x, int y, const Rgba& colour) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Near(Pixel(x + dx, y + dy), colour)) return true;
    return false;
  }
  void LookFromAbove() {
    CameraProjMode(camera.get(), 2);
    CameraZoom(camera.get(), 40);
    camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  }
  static Ref<TMaterial> Material(int zsort, int depthtest, int invisible) {
    Ref<TMaterial> m = CreateMaterial();
    m->reference->zsort = zsort;
    m->reference->depthtest = depthtest;
    m->reference->invisible = invisible;
    return m;
  }
};

TEST_F(CameraPassGL, AnEntityBehindAWallIsCulledAFewFramesLater) {
  Ref<TMesh> wall = Cube({0, 0, 5}, {0, 0, 1, 1});
  wall->SetScalef(20, 20, 1);
  Ref<TMesh> hidden = Cube({0, 0, 10}, {1, 0, 0, 1});
  EntityOcclusionMode(hidden.get(), 1, 0);
  // Seen while the wall is hidden (a camera culls by the frustum of its last render).
  wall->Hide();
  RenderWorld(0);
  glFinish();
  EXPECT_EQ(EntityCulled(hidden.get(), camera.get()), 0);
  wall->Show();
  EXPECT_TRUE(RenderUntil([&] { return EntityCulled(hidden.get(), camera.get()) == 1; }));
  EXPECT_GT(world->queriesperformed, 0);
  EXPECT_EQ(QueryActive, 0);

  // Switched off, nothing is occluded and no query is issued.
  OcclusionCulling(0);
  EXPECT_EQ(EntityCulled(hidden.get(), camera.get()), 0);
  RenderWorld(0);
  EXPECT_EQ(world->queriesperformed, 0);
  EXPECT_EQ(hidden->Culled_(camera.get()), 0);

  // Back on, with the wall hidden the entity is seen again.
  OcclusionCulling(1);
  RenderUntil([&] { return EntityCulled(hidden.get(), camera.get()) == 1; });
  wall->Hide();
  EXPECT_TRUE(RenderUntil([&] { return EntityCulled(hidden.get(), camera.get()) == 0; }));
  EXPECT_TRUE(Near(PixelAt({0, 0, 10}), {255, 0, 0, 255}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A camera freed in the middle of its pass (DrawBegin queued its meshes, DrawMid never
// drew them) leaves no instances behind: another camera draws those meshes.
TEST_F(CameraPassGL, ACameraFreedInItsPassLeavesNoInstancesBehind) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  Ref<TMesh> cube = Cube({0, 0, 5}, {1, 0, 0, 1});
  Ref<TCamera> first = CreateCamera(nullptr);
  RenderWorld(0);  // the cube in the octree
  first->DrawBegin();
  ASSERT_EQ(first->QueuedBatchCount(), 1);
  first->DrawEnd();
  first->Free();
  for (int frame = 0; frame < 2; ++frame) {
    RenderWorld(0);
    EXPECT_TRUE(Near(PixelAt({0, 0, 4.5f}), {255, 0, 0, 255})) << "frame " << frame;
  }
}

TEST_F(CameraPassGL, AtMost999EntitiesAreQueriedInAPass) {
  Ref<TMesh> first = Cube({0, 0, 50}, {1, 1, 1, 1});
  std::vector<Ref<TEntity>> cubes = {first};
  for (int i = 1; i < 1005; ++i) cubes.push_back(first->Copy(0));
  for (int i = 0; i < 1005; ++i) {
    cubes[size_t(i)]->SetPositionf(float(i % 45) - 22, float(i / 45) - 11, 50, 1);
    EntityOcclusionMode(cubes[size_t(i)].get(), 1, 0);
  }
  RenderWorld(0);
  EXPECT_EQ(world->queriesperformed, 999);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraPassGL, DepthSortedItemsDrawHigherOrderFirstThenBackToFront) {
  LookFromAbove();
  // Without depth testing the item drawn last covers the others.
  Ref<TMaterial> sorted = Material(1, 0, 0);
  Ref<TMesh> nearer = Cube({0, 0, 5}, {1, 0, 0, 1});
  Ref<TMesh> farther = Cube({0, 0, 10}, {0, 1, 0, 1});
  nearer->Paint(sorted.get(), 0);
  farther->Paint(sorted.get(), 0);
  RenderWorld(0);
  EXPECT_TRUE(Near(PixelAt({0, 0, 5}), {255, 0, 0, 255})) << "back to front: the nearer last";
  // A lower order draws after every higher one, whatever the distance.
  Ref<TMesh> last = Cube({0, 0, 30}, {0, 0, 1, 1});
  last->Paint(sorted.get(), 0);
  last->SetOrder(-1, 0);
  RenderWorld(0);
  EXPECT_TRUE(Near(PixelAt({0, 0, 5}), {0, 0, 255, 255}));
  last->SetOrder(1, 0);
  RenderWorld(0);
  EXPECT_TRUE(Near(PixelAt({0, 0, 5}), {255, 0, 0, 255}));
  EXPECT_EQ(camera->zsortpass, 0);
  EXPECT_EQ(nearer->GetSurface(1)->batch->instance_count, 0);
}

TEST(ZSortList, OrdersByOrderThenDistanceThenLaterFirst) {
  ZSortList list;
  const struct {
    float distance;
    int order;
  } items[] = {{5, 0}, {9, 0}, {1, 2}, {5, 0}, {NAN, 0}, {40, -1}};
  for (const auto& i : items) list.Add(nullptr, nullptr, i.distance, i.order);
  list.Sort();
  const int want[] = {2, 1, 3, 0, 4, 5};  // insertion numbers in drawing order
  ASSERT_EQ(list.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.At(i)->inserted, want[i]) << i;
  // The comparison of the class: never 0, so equal items stay apart.
  EXPECT_EQ(list.At(1)->Compare(list.At(2)), -1);
  EXPECT_EQ(list.At(2)->Compare(list.At(1)), 1);
  EXPECT_EQ(list.At(2)->Compare(list.At(3)), -1);
  EXPECT_EQ(list.At(3)->Compare(list.At(2)), -1);
  EXPECT_EQ(list.At(0)->Compare(list.At(5)), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(CameraPassGL, DebugPhysicsOutlinesAwakeBodiesGreenAndSleepingOnesRed) {
  LookFromAbove();
  Ref<TBody> resting = CreateBodyBox(2, 2, 2, nullptr);  // no mass: never awake
  resting->SetPositionf(-4, 0, 10, 1);
  Ref<TBody> moving = CreateBodyBox(2, 2, 2, nullptr);
  moving->SetPositionf(4, 0, 10, 1);
  moving->SetMass(1);
  ASSERT_EQ(moving->Active(), 1);
  ASSERT_EQ(resting->Active(), 0);
  RenderWorld(0);
  const Rgba green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
  EXPECT_EQ(FindInRow(384, 0, 1360, green), -1) << "no outlines while the switch is off";
  DebugPhysics(1);
  RenderWorld(0);
  // Each box's left side stands 1 unit (40 pixels) left of its centre.
  EXPECT_NEAR(FindInRow(384, 0, 1360, red), 680 - 160 - 40, 2);
  EXPECT_NEAR(FindInRow(384, 680, 1360, green), 680 + 160 - 40, 2);
}

TEST_F(CameraPassGL, DebugEntitiesOutlinesRootsOrangeAndChildrenLightBlue) {
  LookFromAbove();
  Ref<TMaterial> unseen = Material(0, 1, 1);
  Ref<TMesh> root = Cube({0, 0, 10}, {1, 1, 1, 1});
  Ref<TMesh> child = Cube({0, 0, 0}, {1, 1, 1, 1});
  child->SetParent(root.get(), 0);
  child->SetPositionf(3, 0, 0, 0);
  root->Paint(unseen.get(), 1);
  DebugEntities(1);
  RenderWorld(0);
  const Rgba orange = {255, 191, 0, 255}, lightBlue = {128, 128, 255, 255};
  // The root's box holds its child: from x = -0.5 to 3.5; the child's own from 2.5.
  EXPECT_NEAR(FindInRow(384, 600, 1360, orange), 680 - 20, 2);
  EXPECT_NEAR(FindInRow(384, 700, 1360, lightBlue), 680 + 100, 2);
}

TEST_F(CameraPassGL, TheTerrainElementAloneLeavesEntitiesUndrawn) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  Ref<TMesh> cube = Cube({0, 0, 5}, {1, 0, 0, 1});
  Ref<TMaterial> sorted = Material(1, 1, 0);
  Ref<TMesh> glass = Cube({2, 0, 5}, {0, 1, 0, 1});
  glass->Paint(sorted.get(), 0);
  RenderWorld(0x10);
  EXPECT_TRUE(Near(PixelAt({0, 0, 4.5f}), {0, 0, 0, 255}));
  EXPECT_TRUE(Near(PixelAt({2, 0, 4.5f}), {0, 0, 0, 255})) << "nor depth-sorted ones";
  EXPECT_EQ(world->stats_batchesdrawn, 0);
  RenderWorld(0);
  EXPECT_TRUE(Near(PixelAt({0, 0, 4.5f}), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(PixelAt({2, 0, 4.5f}), {0, 255, 0, 255}));
}

TEST_F(CameraPassGL, WithoutTheQueryShaderOrBoxTheQueryPassIsLeftOut) {
  Ref<TMesh> wall = Cube({0, 0, 5}, {0, 0, 1, 1});
  wall->SetScalef(20, 20, 1);
  Ref<TMesh> hidden = Cube({0, 0, 10}, {1, 0, 0, 1});
  EntityOcclusionMode(hidden.get(), 1, 0);
  const Ref<TShader> shader = QueryShader;
  const Ref<TSurface> box = QueryBoxSurface;
  // A start-up with too few texture units returns before making either.
  for (int missing = 0; missing < 2; ++missing) {
    QueryShader = missing == 0 ? nullptr : shader;
    QueryBoxSurface = missing == 1 ? nullptr : box;
    for (int frame = 0; frame < 4; ++frame) {
      RenderWorld(0);
      glFinish();
      EXPECT_EQ(world->queriesperformed, 0) << missing;
      EXPECT_EQ(EntityCulled(hidden.get(), camera.get()), 0) << missing;
    }
  }
  QueryShader = shader;
  QueryBoxSurface = box;
  EXPECT_TRUE(RenderUntil([&] { return EntityCulled(hidden.get(), camera.get()) == 1; }));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraPassGL, DebugLightsDrawsYellowGuidesOfPointAndSpotLights) {
  LookFromAbove();  // 40 pixels a unit, looking along +Z
  const Rgba yellow = {255, 255, 0, 255};
  Ref<TPointLight> point = CreatePointLight(3, nullptr);
  point->SetPositionf(-6, 0, 10, 1);
  Ref<TSpotLight> spot = CreateSpotLight(4, nullptr);
  spot->SetPositionf(6, 0, 10, 1);
  LightConeAngles(spot.get(), 20, 30);
  RenderWorld(0);
  EXPECT_EQ(CountInFrame(yellow), 0) << "no guides while the switch is off";
  DebugLights(1);
  RenderWorld(0);
  // The point light's circle in the view plane, radius 3 (120 pixels), through its
  // vertex at 45 degrees; nothing inside it off the axes.
  const int px = 680 - 240, py = 384;
  EXPECT_TRUE(NearPixel(px + 85, py - 85, yellow));
  EXPECT_TRUE(NearPixel(px - 120, py, yellow));
  EXPECT_FALSE(NearPixel(px + 40, py - 40, yellow));
  // The spot light looks along +Z: its cone's rim is a circle of tan(30) x 4 units
  // (92 pixels) around it, and a spoke runs from its apex up to the rim.
  const int sx = 680 + 240, rim = int(std::lround(std::tan(30 * M_PI / 180) * 4 * 40));
  EXPECT_TRUE(NearPixel(sx + rim, 384, yellow));
  EXPECT_TRUE(NearPixel(sx, 384 - rim / 2, yellow));
  const double between = 33.75 * M_PI / 180;  // halfway between two spokes
  EXPECT_FALSE(NearPixel(sx + int(std::cos(between) * rim / 2), 384 - int(std::sin(between) * rim / 2), yellow));
  EXPECT_FALSE(NearPixel(sx + rim + 10, 384, yellow)) << "past the rim";
  // Hidden lights have no guide.
  point->Hide();
  spot->Hide();
  RenderWorld(0);
  EXPECT_EQ(CountInFrame(yellow), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraPassGL, DrawBonesJoinsEachBoneToItsParentInBlue) {
  LookFromAbove();
  Ref<TPivot> root = CreatePivot(nullptr);
  root->SetPositionf(-2, 0, 10, 1);
  Ref<TBone> bone = CreateBone(root.get());
  bone->SetPositionf(2, 0, 10, 1);
  Ref<TBone> loose = CreateBone(nullptr);  // no parent: nothing to join
  loose->SetPositionf(0, 5, 10, 1);
  camera->DrawBegin();
  camera->DrawBones();
  const Rgba blue = {0, 0, 255, 255};
  EXPECT_TRUE(NearPixel(680, 384, blue));
  EXPECT_TRUE(NearPixel(680 - 70, 384, blue));
  EXPECT_FALSE(NearPixel(680 - 90, 384, blue)) << "past the parent";
  EXPECT_FALSE(NearPixel(680, 384 - 100, blue));
  camera->DrawEnd();
  // White again after, as after every debug draw: a surface without a material draws
  // in the current colour.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 1);
  EXPECT_EQ(colour[1], 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraPassGL, DebugSceneGraphOutlinesTheOctreeNodesInMagenta) {
  const Rgba magenta = {255, 0, 255, 255};
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  // Inside one leaf (8 units wide) from 0 to 8 across and 8 to 16 deep: the walk
  // enters the nodes down to it. The root's own edges lie past the far range.
  Ref<TMesh> cube = Cube({4, 4, 12}, {1, 1, 1, 1});
  RenderWorld(0);
  EXPECT_EQ(CountInFrame(magenta), 0);
  DebugSceneGraph(1);
  RenderWorld(0);
  EXPECT_GT(CountInFrame(magenta), 100);
  DebugSceneGraph(0);
  RenderWorld(0);
  EXPECT_EQ(CountInFrame(magenta), 0);
}

TEST_F(CameraPassGL, CoronasInViewGlowOverThePassAndCamerasFreedLeaveNoFade) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 0, 1});
  Ref<TCorona> corona = CreateCorona(nullptr);
  corona->SetPositionf(0, 0, 10, 1);
  SetCoronaRadius(corona.get(), 1, -1);
  EXPECT_TRUE(RenderUntil([&] { return PixelAt({0, 0, 10})[0] > 200; })) << test::Text(PixelAt({0, 0, 10}));
  EXPECT_EQ(corona->CountCameraLinks(), 1);
  camera->Free();
  EXPECT_EQ(corona->CountCameraLinks(), 0);
}

TEST_F(CameraPassGL, ThePassLeavesTheTwoDProjectionAndTheModelViewItFound) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  camera->DrawBegin();
  camera->DrawMid();
  camera->DrawEnd();
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[14], 3);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_FLOAT_EQ(m[0], 2.0f / 1360);
  EXPECT_FLOAT_EQ(m[5], -2.0f / 768);
  EXPECT_EQ(test::GetInt(GL_MATRIX_MODE), GL_PROJECTION);
  EXPECT_EQ(CurrentCamera, camera);
  // Only what this pass drew: the matrices the shaders read are the GL ones.
  EXPECT_FLOAT_EQ(camera->projectionmatrix->Value().data()[0], 1);
  EXPECT_FLOAT_EQ(camera->modelviewmatrix->Value().data()[10], -1);
  // A DrawEnd of its own pops nothing that DrawBegin did not push.
  camera->DrawEnd();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh

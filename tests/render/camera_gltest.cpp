// Cameras on the software driver: defaults and the frustum after a render into the
// 1360 x 768 back buffer, the mapping between world and screen, and where cubes land
// in the pixels in both projections, with clear modes and a clip plane.
#include "math/tplane.h"
#include "platform/engine_error.h"
#include "scene/pick_result.h"
#include "scene/pick_walk.h"
#include "tests/render/camera_gl_support.h"

namespace gh {
namespace {

using test::CameraGL;
using test::Rgba;

constexpr Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};

void ExpectNear(const Vec3f& got, const Vec3f& want, float eps, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

TEST_F(CameraGL, DefaultsAndTheFrustumOfTheFirstRender) {
  EXPECT_EQ(camera->GetClass(), 128);
  EXPECT_EQ(camera->GetKey("class", ""), "Camera");
  EXPECT_EQ(camera->viewdistance, 3);
  EXPECT_EQ(world->cameras->Last(), camera.get()) << "cameras join the end of the list";
  EXPECT_EQ(camera->projMode, 1);
  EXPECT_EQ(camera->clsmode, 3);
  EXPECT_FLOAT_EQ(camera->nearRange, 0.1f);
  EXPECT_FLOAT_EQ(camera->farRange, 1000);
  EXPECT_EQ(camera->edge.size(), 12u);
  EXPECT_EQ(camera->clipPlane.size(), 12u);
  EXPECT_EQ(camera->Culled(camera.get()), 0) << "never culled for itself";

  RenderWorld(0);
  EXPECT_NEAR(camera->aspect, 1360.0f / 768.0f, 1e-6);
  EXPECT_FLOAT_EQ(camera->theta, 1);
  const float(&p)[8][3] = camera->localfrustumpoints;
  EXPECT_NEAR(p[0][0], -0.1f, 1e-6);
  EXPECT_NEAR(p[0][1], 0.0564706f, 1e-6);
  EXPECT_NEAR(p[2][0], 0.1f, 1e-6);
  EXPECT_NEAR(p[2][1], -0.0564706f, 1e-6);
  EXPECT_NEAR(p[2][2], 0.1f, 1e-6);
  EXPECT_NEAR(p[5][0], 1000, 1e-3);
  EXPECT_NEAR(p[5][1], 564.706f, 1e-3);
  EXPECT_NEAR(p[7][2], 1000, 1e-3);
  // The planes face into the frustum; the edges join the corners the table names.
  EXPECT_GT(camera->plane[0]->Value().Distance(Vec3f{0, 0, 1}), 0);
  EXPECT_GT(camera->plane[1]->Value().Distance(Vec3f{0, 0, 1}), 0);
  EXPECT_LT(camera->plane[1]->Value().Distance(Vec3f{0, 0, 2000}), 0);
  for (int i = 2; i < 6; ++i) EXPECT_GT(camera->plane[size_t(i)]->Value().Distance(Vec3f{0, 0, 10}), 0) << i;
  ExpectNear(camera->edge[4]->point[0]->Value(), {-1000, 564.706f, 1000}, 1e-2f, "edge 4 from W4");
  ExpectNear(camera->edge[4]->point[1]->Value(), {1000, 564.706f, 1000}, 1e-2f, "edge 4 to W5");
  // The culling tests and the box.
  Ref<TAABB> inside = New<TAABB>(), behind = New<TAABB>();
  AABBf box;
  box.SetCorners(Vec3f{-1, -1, 5});
  box.Extend(Vec3f{1, 1, 7});
  box.Update();
  inside->Set(box);
  box.SetCorners(Vec3f{-1, -1, -7});
  box.Extend(Vec3f{1, 1, -5});
  box.Update();
  behind->Set(box);
  EXPECT_EQ(camera->CountAABBPointsInFrustum(inside.get()), 8);
  EXPECT_EQ(camera->CountAABBPointsInFrustum(behind.get()), 0);
  EXPECT_EQ(camera->CullsAABB(inside.get()), 0);
  EXPECT_EQ(camera->CullsAABB(behind.get()), 1);
  EXPECT_NEAR(camera->aabb->z1, 1000, 1e-2);

  CameraZoom(camera.get(), 2);
  EXPECT_FLOAT_EQ(camera->theta, 0.5f);
  RenderWorld(0);
  EXPECT_NEAR(camera->localfrustumpoints[1][0], 0.05f, 1e-6) << "zoom 2 halves the width";

  // A camera mirrored on one axis winds its corners the other way: inverting its planes
  // keeps them facing in. The pass leaves clockwise fronts behind.
  camera->SetScalef(-1, 1, 1);
  RenderWorld(0);
  EXPECT_EQ(camera->flippedaxes, 1);
  for (int i = 0; i < 6; ++i) EXPECT_GT(camera->plane[size_t(i)]->Value().Distance(Vec3f{0, 0, 10}), 0) << i;
  EXPECT_EQ(test::GetInt(GL_FRONT_FACE), GL_CW);
}

TEST_F(CameraGL, BadSettingsLeaveTheCameraUnchanged) {
  CameraRange(camera.get(), 1, 500, 7);
  EXPECT_FLOAT_EQ(camera->nearRange, 1);
  EXPECT_FLOAT_EQ(camera->farRange, 500);
  for (auto range : {std::array<float, 2>{0, 10}, {5, 5}, {10, 2}, {-1, 10}, {1, INFINITY}, {NAN, 10}}) {
    CameraRange(camera.get(), range[0], range[1], 0);
    EXPECT_FLOAT_EQ(camera->nearRange, 1);
    EXPECT_FLOAT_EQ(camera->farRange, 500);
  }
  for (float zoom : {0.0f, INFINITY, NAN}) {
    CameraZoom(camera.get(), zoom);
    EXPECT_FLOAT_EQ(camera->zoom, 1);
    EXPECT_FLOAT_EQ(camera->theta, 1);
  }
  camera->SetViewport(10, 20, 300, 200);
  for (auto v : {std::array<int, 4>{0, 0, 0, 100}, {0, 0, 100, 0}, {0, 0, -5, 100}})
    camera->SetViewport(v[0], v[1], v[2], v[3]);
  EXPECT_EQ(camera->viewport, (std::vector<int>{10, 20, 300, 200}));
  EXPECT_EQ(SetCameraClipPlane(camera.get(), 12, Plane(1, 0, 0, 0).get()), 0);
  EXPECT_EQ(SetCameraClipPlane(camera.get(), -1, Plane(1, 0, 0, 0).get()), 0);
  for (const auto& p : camera->clipPlane) EXPECT_FALSE(p);
  // Arrays shortened by a script are read as far as they go.
  camera->viewport = {5};
  camera->clipPlane = {Plane(0, 0, 1, 0)};
  camera->OcclusionUpdateEntityCount = 5000;
  camera->edge.clear();
  camera->plane.clear();
  RenderWorld(0);
  EXPECT_EQ(camera->edge.size(), 12u);
  EXPECT_EQ(camera->plane.size(), 6u);
  EXPECT_EQ(camera->viewport, (std::vector<int>{5})) << "a specified viewport stays";
  EXPECT_THROW(CameraZoom(nullptr, 1), ScriptError);
  camera->Free();
  EXPECT_THROW(camera->Render(), ScriptError);
}

TEST_F(CameraGL, ACopyTakesTheShapeAndClearingButNotTheClipPlanes) {
  CameraZoom(camera.get(), 2);
  CameraProjMode(camera.get(), 2);
  CameraRange(camera.get(), 1, 50, 0);
  CameraClearMode(camera.get(), 2);
  CameraClearColor(camera.get(), Vec4(0, 0.5f, 1, 1).get());
  camera->SetViewport(10, 20, 300, 200);
  SetCameraClipPlane(camera.get(), 0, Plane(1, 0, 0, 0).get());
  camera->SetPositionf(1, 2, 3, 1);
  Ref<TCamera> copy = DownCast<TCamera>(camera->Copy(0).get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(world->cameras->Last(), copy.get());
  EXPECT_FLOAT_EQ(copy->zoom, 2);
  EXPECT_FLOAT_EQ(copy->theta, 0.5f);
  EXPECT_EQ(copy->projMode, 2);
  EXPECT_FLOAT_EQ(copy->nearRange, 1);
  EXPECT_FLOAT_EQ(copy->farRange, 50);
  EXPECT_EQ(copy->clsmode, 2);
  ASSERT_TRUE(copy->clscolor);
  EXPECT_NE(copy->clscolor, camera->clscolor) << "a colour of its own";
  EXPECT_FLOAT_EQ(copy->clscolor->Value().z, 1);
  EXPECT_EQ(copy->viewport, (std::vector<int>{10, 20, 300, 200}));
  EXPECT_EQ(copy->viewportSpecified, 0);
  for (const auto& p : copy->clipPlane) EXPECT_FALSE(p);
  ExpectNear(copy->WorldPosition(), {1, 2, 3}, 1e-6f, "the entity part");
  camera->clscolor->Set(Vec4f{1, 0, 0, 1});
  EXPECT_FLOAT_EQ(copy->clscolor->Value().x, 0);
}

TEST_F(CameraGL, ProjectAndUnprojectGiveThePartsValuesAndUndoEachOther) {
  RenderWorld(0);
  CameraZoom(camera.get(), 2);
  const float t = camera->theta, a = camera->aspect;
  ASSERT_NEAR(a, 1.7708333f, 1e-6);
  for (float z : {1.0f, 10.0f, 250.0f}) {
    const Vec3f corner = camera->FromWorld(Vec3f{t * z, t * z / a, z});
    EXPECT_NEAR(corner.x, 1360, 1e-2) << z;
    EXPECT_NEAR(corner.y, 0, 1e-2) << z;
    EXPECT_NEAR(corner.z, z, 1e-4) << z;
    ExpectNear(camera->ToWorld(Vec3f{680, 384, z}), {0, 0, z}, 1e-4f, "the viewport centre");
  }
  // Script commands by their names: CameraUnproject is world to screen.
  Ref<TVec3> screen = CameraUnproject(camera.get(), Vec3(0, 0, 5).get());
  ExpectNear(screen->Value(), {680, 384, 5}, 1e-3f, "CameraUnproject");
  Ref<TVec3> back = CameraProject(camera.get(), screen.get());
  ExpectNear(back->Value(), {0, 0, 5}, 1e-3f, "CameraProject");

  // A turned, moved camera with an offset viewport, in both projections.
  camera->SetPositionf(3, -2, 7, 1);
  camera->SetRotationf(20, -35, 10, 1);
  camera->SetViewport(100, 50, 640, 400);
  for (int mode : {1, 2}) {
    CameraProjMode(camera.get(), mode);
    for (const Vec3f& p : {Vec3f{3, -2, 20}, Vec3f{-4, 5, 30}, Vec3f{10, 1, 9}}) {
      const Vec3f s = camera->FromWorld(p);
      ExpectNear(camera->ToWorld(s), p, 1e-3f, "mode " + std::to_string(mode));
    }
    const Vec3f centre = camera->FromWorld(camera->ToWorld(Vec3f{420, 250, 12}));
    ExpectNear(centre, {420, 250, 12}, 1e-3f, "screen round trip");
  }
}

TEST_F(CameraGL, CubesAppearWhereFromWorldPutsThemInBothProjections) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 1, 1});
  Ref<TMesh> red = Cube({2, 1, 10}, {1, 0, 0, 1});
  Ref<TMesh> green = Cube({-3, -1, 15}, {0, 1, 0, 1});
  Ref<TMesh> behind = Cube({0, 0, -10}, {1, 1, 1, 1});
  Ref<TMesh> beyond = Cube({0, 0, 60}, {1, 1, 1, 1});
  CameraRange(camera.get(), 0.1f, 50, 0);
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({2, 1, 10}), kRed)) << test::Text(PixelAt({2, 1, 10}));
  EXPECT_TRUE(CameraGL::Near(PixelAt({-3, -1, 15}), kGreen));
  // Behind the camera its mirror image is empty; past the far range nothing shows.
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 10}), kBlue)) << test::Text(PixelAt({0, 0, 10}));
  EXPECT_TRUE(CameraGL::Near(Pixel(5, 5), kBlue));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Orthographic: 20 pixels per unit, so the red cube covers 20 x 20 pixels.
  CameraProjMode(camera.get(), 2);
  CameraZoom(camera.get(), 20);
  RenderWorld(0);
  const Vec3f s = camera->FromWorld(Vec3f{2, 1, 10});
  EXPECT_NEAR(s.x, 680 + 40, 1e-3);
  EXPECT_NEAR(s.y, 384 - 20, 1e-3);
  EXPECT_TRUE(CameraGL::Near(Pixel(720, 364), kRed));
  EXPECT_TRUE(CameraGL::Near(Pixel(720 + 8, 364 - 8), kRed));
  EXPECT_TRUE(CameraGL::Near(Pixel(720 + 12, 364), kBlue)) << "past the cube's side";
  EXPECT_TRUE(CameraGL::Near(PixelAt({-3, -1, 15}), kGreen));
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 10}), kBlue));
  // The orthographic frustum is a box 1360 / 20 = 68 units wide: a cube just inside its
  // right side is drawn, one just past it culled.
  EXPECT_NEAR(camera->frustumpoints[1][0], 34, 1e-3);
  EXPECT_NEAR(camera->frustumpoints[5][0], 34, 1e-3);
  Ref<TMesh> inside = Cube({33, 0, 10}, {1, 0, 0, 1});
  Ref<TMesh> outside = Cube({35.6f, 0, 10}, {1, 0, 0, 1});
  RenderWorld(0);
  EXPECT_EQ(EntityCulled(inside.get(), camera.get()), 0);
  EXPECT_EQ(EntityCulled(outside.get(), camera.get()), 1);
  EXPECT_TRUE(CameraGL::Near(PixelAt({33, 0, 10}), kRed));
}

TEST_F(CameraGL, ClearModesAndColours) {
  struct Case {
    int mode;
    Rgba want;
  } cases[] = {{0, {255, 255, 0, 255}}, {1, {255, 255, 0, 255}}, {2, {0, 128, 255, 255}}, {3, {0, 128, 255, 255}}};
  CameraClearColor(camera.get(), Vec4(0, 0.5f, 1, 1).get());
  for (const Case& c : cases) {
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CameraClearMode(camera.get(), c.mode);
    RenderWorld(0);
    EXPECT_TRUE(CameraGL::Near(Pixel(100, 100), c.want)) << c.mode << " " << test::Text(Pixel(100, 100));
  }
  // A depth-only clear: a far cube drawn after a near one still loses, then wins once
  // depth is cleared between the renders.
  Ref<TMesh> cube = Cube({0, 0, 5}, {1, 0, 0, 1});
  CameraClearMode(camera.get(), 3);
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 5}), kRed));
  cube->SetPositionf(0, 0, 8, 1);
  cube->SetColorf(0, 1, 0, 1, 0);
  CameraClearMode(camera.get(), 0);
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 8}), kRed)) << "the old depth hides the moved cube";
  CameraClearMode(camera.get(), 1);
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({0, 0, 8}), kGreen));
}

TEST_F(CameraGL, AClipPlaneCutsACube) {
  camera->clscolor = New<TVec4>(Vec4f{0, 0, 1, 1});
  Ref<TMesh> cube = Cube({0, 0, 4}, {1, 0, 0, 1});
  cube->SetScalef(2, 2, 2);
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({-0.5f, 0, 3}), kRed));
  EXPECT_TRUE(CameraGL::Near(PixelAt({0.5f, 0, 3}), kRed));
  // Keeps x >= 0 in world space.
  SetCameraClipPlane(camera.get(), 0, Plane(1, 0, 0, 0).get());
  RenderWorld(0);
  EXPECT_TRUE(CameraGL::Near(PixelAt({-0.5f, 0, 3}), kBlue));
  EXPECT_TRUE(CameraGL::Near(PixelAt({0.5f, 0, 3}), kRed));
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0)) << "the pass turns its planes off again";
  // Slots past GL's limit are stored and honoured by the cull test, but never given to GL.
  SetCameraClipPlane(camera.get(), 0, nullptr);
  SetCameraClipPlane(camera.get(), 11, Plane(0, 0, 1, -100).get());
  cube->cullaabb = 1;
  RenderWorld(0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(cube->Culled(camera.get()), 1) << "wholly on the negative side of slot 11";
  EXPECT_TRUE(CameraGL::Near(PixelAt({0.5f, 0, 3}), kBlue));
}

// A pick through a screen point runs from the camera to the camera's world point of
// (x, y, depth): the nearer of two cubes on that line, nothing when the depth ends
// short of them; the same with the camera turned and moved and its viewport offset.
TEST_F(CameraGL, CameraPickGoesThroughTheScreenPointToItsDepth) {
  Ref<TMesh> nearCube = Cube({3, -1, 15}, {1, 0, 0, 1});
  Ref<TMesh> farCube = Cube({6, -2, 30}, {0, 1, 0, 1});
  RenderWorld(0);
  for (int turned = 0; turned < 2; ++turned) {
    if (turned) {
      camera->SetPositionf(-2, 1, -3, 1);
      camera->SetRotationf(5, 10, 0, 1);
      camera->SetViewport(100, 50, 640, 400);
      RenderWorld(0);
    }
    const std::string how = turned ? "turned" : "straight";
    const Vec3f screen = camera->FromWorld(Vec3f{3, -1, 15});
    Ref<TVec3> through = Vec3(screen.x, screen.y, screen.z * 3);
    Ref<TPick> p = CameraPick(camera.get(), through.get(), 0, 0);
    ASSERT_TRUE(p) << how;
    EXPECT_EQ(p->entity, nearCube) << how;
    EXPECT_LT(p->position->Value().DistanceTo(Vec3f{3, -1, 15}), 0.9f) << how << ": on the cube's face";
    Ref<TVec3> shortOf = Vec3(screen.x, screen.y, screen.z * 0.8f);
    EXPECT_FALSE(CameraPick(camera.get(), shortOf.get(), 0, 0)) << how;
    nearCube->Hide();
    p = CameraPick(camera.get(), through.get(), 0, 0);
    EXPECT_FALSE(p && p->entity == nearCube) << how << ": a hidden cube is passed";
    nearCube->Show();
  }
}

}  // namespace
}  // namespace gh

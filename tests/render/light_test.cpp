// Lights without a display: the kinds' defaults, the settings and their dirty flags,
// the global shadow quality, bad input, affected meshes and the point light's face
// flags, the cone tests through the light's pose, and the directional stages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "engine/engine_module.h"
#include "platform/engine_error.h"
#include "render/camera_commands.h"
#include "render/directional_light.h"
#include "render/light_commands.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/entity_commands.h"
#include "scene/group.h"
#include "scene/world.h"
#include "tests/scene/scene_fixtures.h"

namespace gh {
namespace {

// Fed to the setters as input they must refuse, and written straight into fields to check that
// Usable rejects the light.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class LightTest : public test::SceneTest {
protected:
  void SetUp() override {
    InitEngineModule();  // the lights' hooks and the volume surfaces of new worlds
    test::SceneTest::SetUp();
  }
  void TearDown() override {
    // Shadow quality is global and one test leaves it at 0, so it is set back to 2, the value a
    // new light test expects.
    SetShadowQuality(2);
    test::SceneTest::TearDown();
  }
  // Shadow mode 1 makes the cube a dynamic caster, as the point light cases show; mode 2 is
  // static, and 0 casts nothing.
  static Ref<TMesh> Cube(const Vec3f& at, int shadowMode = 1) {
    Ref<TMesh> cube = CreateCube(nullptr);
    cube->SetPositionf(at.x, at.y, at.z, 1);
    cube->SetShadowMode(shadowMode, 0);
    return cube;
  }
  // Runs f with the standard output captured; what it printed.
  template <class F>
  static std::string Printed(F&& f) {
    // This uses googletest's internal capture; the warning checks only search the captured text
    // for "Warning: ".
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
};

// The expected values differ by kind in class id, style, map size, starting flags, class key,
// range, offsets and projection matrix count: 6 for a point light, 1 for a spot light and 4 for a
// directional light. Cone angles, softness, intensity and the other shared fields are the same for
// all three.
TEST_F(LightTest, TheKindsStartWithTheirDefaults) {
  Ref<TPointLight> point = CreatePointLight(10, nullptr);
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  struct {
    TLight* light;
    int cls, style, resolution, flags;
    const char* key;
    float range, offset, muloffset;
    size_t matrices;
  } cases[] = {
      {point.get(), 8192, 1, 256, 4095, "Pointlight", 10, 0, 0.96f, 6},
      {spot.get(), 512, 3, 256, 3, "Spotlight", 10, 0.03f, 1, 1},
      {sun.get(), 16384, 2, 1024, 2, "Directionallight", 500, 0.31f, 1, 4},
  };
  for (const auto& c : cases) {
    TLight& l = *c.light;
    SCOPED_TRACE(c.key);
    EXPECT_EQ(l.GetClass(), c.cls);
    EXPECT_EQ(l.style, c.style);
    EXPECT_EQ(l.GetShadowmapSize(), c.resolution);
    EXPECT_EQ(l.drawShadowNeeded, c.flags);
    EXPECT_EQ(l.GetKey("class", ""), c.key);
    EXPECT_EQ(l.GetRange(), c.range);
    EXPECT_EQ(l.farRange, c.range);
    EXPECT_FLOAT_EQ(l.GetShadowOffset(0, 0), c.offset);
    EXPECT_FLOAT_EQ(l.GetShadowOffset(1, 0), c.muloffset);
    EXPECT_EQ(l.projectionMatrix.size(), c.matrices);
    EXPECT_EQ(l.outerconeangle, 45);
    EXPECT_EQ(l.innerconeangle, 35);
    EXPECT_EQ(l.shadowsoftness, 2);
    EXPECT_EQ(l.intensity, 1);
    EXPECT_EQ(l.castshadows, 3);
    EXPECT_EQ(l.islight, 1);
    EXPECT_EQ(l.projMode, 0);
    EXPECT_EQ(l.slot, -1);
    EXPECT_FALSE(l.shadowbuffer);
  }
  EXPECT_FALSE(sun->group) << "a directional light joins no group";
  // Lights join the front of their world's lights list; point and spot lights the root
  // group's lists of their kind.
  EXPECT_EQ(world->lights->First(), sun.get());
  EXPECT_EQ(world->root->pointlights->First(), point.get());
  EXPECT_EQ(world->root->spotlights->First(), spot.get());
  EXPECT_TRUE(world->root->directionallights->IsEmpty());
  EXPECT_EQ(sun->clsmode, 0);
  EXPECT_EQ(point->clsmode, 1);
  // These are the directional light's four stage distances and per-stage first offsets; stage 0's
  // 0.31 matches its row in the table above.
  const float stages[4] = {6, 20, 100, 120}, offsets[4] = {0.31f, 0.4f, 0.7f, 1.5f};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(sun->GetShadowDistance(s), stages[s]);
    EXPECT_FLOAT_EQ(sun->GetShadowOffset(0, s), offsets[s]);
  }
  EXPECT_EQ(GetShadowQuality(), 2);
  // A new spot light's flags start at 2 (the base rule); CreateSpotLight's SetRange
  // raises both.
  EXPECT_EQ(New<TSpotLight>()->drawShadowNeeded, 2);
  EXPECT_EQ(spot->drawShadowNeeded, 3);
}

// A plain TLight reports the camera class, starts its flags at 2, turns down SetShadowmapSize with
// a ScriptError and affects no mesh.
TEST_F(LightTest, ABareLightHasTheCameraClassAndNoBuffers) {
  Ref<TLight> bare = New<TLight>();
  EXPECT_EQ(bare->GetClass(), kClassCamera);
  EXPECT_EQ(bare->drawShadowNeeded, 2);
  EXPECT_THROW(bare->SetShadowmapSize(512), ScriptError);
  EXPECT_EQ(bare->AffectsMesh(Cube({0, 0, 0}).get()), 0);
}

// Values 1 to 3 are kept as given, while 7, -1 and 0 all read back as 0. Setting 2 before 7 shows
// that 7 replaces a valid quality rather than leaving it in place.
TEST_F(LightTest, ShadowQualityTakesOneToThreeAndOtherwiseTurnsShadowsOff) {
  for (auto [set, got] : {std::pair{1, 1}, {3, 3}, {2, 2}, {7, 0}, {-1, 0}, {0, 0}}) {
    SetShadowQuality(set);
    EXPECT_EQ(GetShadowQuality(), got) << set;
  }
}

// The repeated call with equal angles leaves both flags at the 0 they were set to by hand, so only
// a real change marks the light. A new range then raises the shadow flags to 3 and the volume flag
// to 1.
TEST_F(LightTest, ConeAnglesAndRangeRaiseTheFlagsOnlyWhenTheyChange) {
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  LightConeAngles(spot.get(), 20, 30);
  EXPECT_EQ(spot->innerconeangle, 20);
  EXPECT_EQ(spot->outerconeangle, 30);
  EXPECT_EQ(spot->updatevolumesneeded, 1);
  spot->updatevolumesneeded = 0;
  spot->drawShadowNeeded = 0;
  LightConeAngles(spot.get(), 20, 30);
  EXPECT_EQ(spot->updatevolumesneeded, 0);
  EXPECT_EQ(spot->drawShadowNeeded, 0);
  SetLightRange(spot.get(), 12);
  EXPECT_EQ(spot->range, 12);
  EXPECT_EQ(spot->farRange, 12);
  EXPECT_EQ(spot->drawShadowNeeded, 3);
  EXPECT_EQ(spot->updatevolumesneeded, 1);
  EXPECT_FALSE(spot->lastRenderMatrix) << "the next shadow render gathers its meshes again";
}

// Refused ranges include 0.1 as well as zero, negative, NaN and infinite values; refused cone
// pairs include an outer angle of 0, 90 or 120 or any NaN. After each refusal the fields hold
// their earlier values.
TEST_F(LightTest, BadSettingsLeaveTheLightUnchangedWithAWarning) {
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  for (float range : {0.0f, 0.1f, -5.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    const std::string out = Printed([&] { SetLightRange(light.get(), range); });
    EXPECT_NE(out.find("Warning: "), std::string::npos) << range;
    EXPECT_EQ(light->range, 10);
    EXPECT_EQ(light->farRange, 10);
  }
  for (auto [inner, outer] : {std::pair{35.f, 0.f}, {35.f, 90.f}, {35.f, 120.f}, {kNaN, 45.f}, {20.f, kNaN}}) {
    const std::string out = Printed([&] { LightConeAngles(light.get(), inner, outer); });
    EXPECT_NE(out.find("Warning: "), std::string::npos) << inner << " " << outer;
    EXPECT_EQ(light->innerconeangle, 35);
    EXPECT_EQ(light->outerconeangle, 45);
  }
  for (int size : {1, 0, -64}) {
    // The output is captured only to keep it quiet; the return value of 0 and the unchanged size
    // of 256 are what is checked.
    Printed([&] { EXPECT_EQ(SetShadowmapSize(light.get(), size), 0) << size; });
    EXPECT_EQ(light->GetShadowmapSize(), 256);
  }
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  for (float distance : {0.0f, -5.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    const std::string out = Printed([&] { SetShadowDistance(sun.get(), distance, 1); });
    EXPECT_NE(out.find("Warning: "), std::string::npos) << distance;
    EXPECT_EQ(sun->GetShadowDistance(1), 20) << distance;
  }
  // Asking for the size the light already has returns 1 and creates no face buffer.
  EXPECT_EQ(SetShadowmapSize(light.get(), 256), 1) << "the current size needs no buffers";
  EXPECT_FALSE(light->FaceBuffer(0));
  Printed([&] { SetShadowSoftness(light.get(), kNaN); });
  EXPECT_EQ(light->shadowsoftness, 2);
  SetShadowSoftness(light.get(), 3);
  EXPECT_EQ(light->shadowsoftness, 3);
  // Stage and offset indices outside 0 to 3 write nothing and read 0.
  light->drawShadowNeeded = 0;
  for (int index : {-1, 4, 1000}) {
    SetShadowOffset(light.get(), 5, 6, index);
    EXPECT_EQ(light->GetShadowOffset(0, index), 0);
    EXPECT_EQ(light->GetShadowOffset(1, index), 0);
  }
  EXPECT_EQ(light->drawShadowNeeded, 0);
  // A valid index both stores the value and raises the flags.
  SetShadowOffset(light.get(), 0, 1, 0);
  EXPECT_EQ(light->GetShadowOffset(1, 0), 1);
  EXPECT_NE(light->drawShadowNeeded, 0);
  // Arrays a script shortened are read as far as they go.
  light->offset.clear();
  light->muloffset = {0.5f};
  EXPECT_EQ(light->GetShadowOffset(0, 0), 0);
  EXPECT_EQ(light->GetShadowOffset(1, 0), 0.5f);
  EXPECT_EQ(light->GetShadowOffset(1, 1), 0);
  SetShadowOffset(light.get(), 1, 2, 2);
  EXPECT_TRUE(light->offset.empty());
  // Indices 4 and -1 write nothing, and viewrange keeps 4 entries. After it is cut to 2, reading
  // index 2 gives 0, yet writing index 3 then reads back 70.
  SetShadowDistance(sun.get(), 50, 4);
  SetShadowDistance(sun.get(), 50, -1);
  EXPECT_EQ(sun->GetShadowDistance(4), 0);
  EXPECT_EQ(sun->viewrange.size(), 4u);
  sun->viewrange.resize(2);
  EXPECT_EQ(sun->GetShadowDistance(2), 0);
  SetShadowDistance(sun.get(), 70, 3);
  EXPECT_EQ(sun->GetShadowDistance(3), 70);
  // A light whose fields a script set so anyway is left out, not drawn with them.
  light->range = kNaN;
  EXPECT_FALSE(light->Usable());
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  spot->outerconeangle = 95;
  EXPECT_FALSE(spot->Usable());
}

// This count is global, so the intensity test expects exactly one call from its own
// GetLightIntensity.
int seenIntensityCalls = 0;
float HalfBright(TLight*) {
  ++seenIntensityCalls;
  return 0.5f;
}

// With no callback, GetLightIntensity gives 1 even though the field holds 7. Installing the
// callback sets the field back to 1, each query calls the callback once, and removing it returns
// the result to 1.
TEST_F(LightTest, TheIntensityCallbackGivesTheBrightnessAndResetsTheIntensity) {
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  light->intensity = 7;
  EXPECT_EQ(GetLightIntensity(light.get()), 1.0f);
  light->SetCallback(AsEntityCallback(&HalfBright), kLightIntensityCallback);
  EXPECT_EQ(light->intensity, 1.0f);
  EXPECT_EQ(GetLightIntensity(light.get()), 0.5f);
  EXPECT_EQ(seenIntensityCalls, 1);
  light->SetCallback(nullptr, kLightIntensityCallback);
  EXPECT_EQ(GetLightIntensity(light.get()), 1.0f);
}

// The light's range is 10. The cube 3 away is gathered, but the cube with mode 0, its casting
// child, the hidden cube and the cube 30 away are not, and the link is kept on both sides.
TEST_F(LightTest, AffectedMeshesSkipNonCastingAndHiddenSubtreesAndLeaveWithFreedMeshes) {
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  Ref<TMesh> caster = Cube({3, 0, 0});
  Ref<TMesh> off = Cube({0, 3, 0}, 0);
  Ref<TMesh> child = CreateCube(off.get());  // casts, but under a non-casting parent
  Ref<TMesh> hidden = Cube({0, 0, 3});
  hidden->Hide();
  Ref<TMesh> far = Cube({30, 0, 0});
  world->UpdateOctree();
  light->UpdateAffectedMeshes();
  EXPECT_TRUE(light->affectedMeshes->Contains(caster.get()));
  EXPECT_TRUE(caster->affectedLights->Contains(light.get()));
  for (TMesh* m : {off.get(), child.get(), hidden.get(), far.get()}) EXPECT_FALSE(light->affectedMeshes->Contains(m));
  EXPECT_EQ(light->affectedMeshes->Count(), 1);

  // A freed mesh leaves the set when the light next walks it, without breaking the walk.
  Ref<TMesh> second = Cube({-3, 0, 0});
  // Second is added by hand, and caster is freed while still in the set; the next walk drops
  // caster and keeps second.
  light->AddMesh(second.get());
  FreeEntity(caster.get());
  light->staticmode = 3;
  light->currentvolume = 4;
  light->DetermineVisibleObjects(3);
  EXPECT_FALSE(light->affectedMeshes->Contains(caster.get()));
  EXPECT_TRUE(light->affectedMeshes->Contains(second.get()));

  // A mesh that stops casting empties its own set; the light keeps it but draws nothing.
  second->SetShadowMode(0, 0);
  light->currentvolume = 5;
  light->DetermineVisibleObjects(3);
  // Second stays in the light's set after it stops casting, but no batch is queued for it.
  EXPECT_EQ(light->QueuedBatchCount(), 0);

  // Freeing the light removes it from each mesh's affectedLights, drops its own set and removes it
  // from world->lights.
  FreeEntity(light.get());
  EXPECT_FALSE(second->affectedLights->Contains(light.get()));
  EXPECT_FALSE(light->affectedMeshes);
  EXPECT_FALSE(world->lights->Contains(light.get()));
}

// The light stands at (0, 5, 0) with range 10. A static caster (mode 2) raises both its face's
// flag and that face's static flag, while a dynamic one (mode 1) raises only the face flag. A mode
// 3 box around the light raises every flag, and a cube 30 away raises none.
TEST_F(LightTest, APointLightRaisesTheFlagsOfTheFacesAMeshTouches) {
  Ref<TPointLight> light = CreatePointLight(10, nullptr);
  light->SetPositionf(0, 5, 0, 1);
  struct {
    Vec3f at;
    int mode, flags;
  } cases[] = {
      {{4, 5, 0}, 2, UPDATE_NEGATIVEX | UPDATE_NEGATIVEX_STATIC},  // +X: pass 0, volume 4
      {{0, 1, 0}, 2, UPDATE_NEGATIVEY | UPDATE_NEGATIVEY_STATIC},  // below: pass 4, volume 2
      {{0, 5, -4}, 1, UPDATE_NEGATIVEZ},                           // dynamic, -Z: pass 3, volume 0
      {{0, 5.2f, 0}, 3, kPointLightAllFlags},                      // the light inside its box
      {{30, 5, 0}, 3, 0},                                          // out of reach
  };
  for (const auto& c : cases) {
    Ref<TMesh> mesh = Cube(c.at, c.mode);
    // The flags are zeroed before each Refresh so that each row checks one mesh's flags alone.
    light->drawShadowNeeded = 0;
    light->Refresh(mesh.get());
    EXPECT_EQ(light->drawShadowNeeded, c.flags) << c.at.x << ", " << c.at.y << ", " << c.at.z;
    FreeEntity(mesh.get());
  }
  // The light's bits filter the mesh's: a light of mode 1 ignores static casters.
  light->SetShadowMode(1, 0);
  Ref<TMesh> statics = Cube({4, 5, 0}, 2);
  light->drawShadowNeeded = 0;
  light->Refresh(statics.get());
  EXPECT_EQ(light->drawShadowNeeded, 0);
  // A null mesh raises kPointLightDynamicFlags, whatever the light's position.
  light->Refresh(nullptr);
  EXPECT_EQ(light->drawShadowNeeded, kPointLightDynamicFlags);
}

// The spot light sits at (1, 2, 3) with its axis along world +X; world_point turns local offsets
// into world points. Worked: (0, 7, 8) is atan(7/8) ≈ 41° off the axis, inside the 45° outer cone.
// A point 10.5 ahead with a 0.4 margin still ends beyond range 10, and the apex itself counts as
// outside.
TEST_F(LightTest, ASpotLightTestsPointsInItsOwnSpace) {
  Ref<TSpotLight> spot = CreateSpotLight(10, nullptr);
  spot->SetPositionf(1, 2, 3, 1);
  spot->SetRotationf(0, -90, 0, 1);  // its +Z turned onto the world's +X
  const Vec3f axis = spot->Matrix().K();
  ASSERT_NEAR(axis.x, 1, 1e-5f);
  auto world_point = [&](float x, float y, float z) { return Vec3(1 + axis.x * z + x, 2 + y, 3 + axis.z * z); };
  EXPECT_EQ(spot->VolumeContainsPoint(world_point(0, 0, 5).get(), 0), 1.0f);
  EXPECT_EQ(spot->QueryVolumeContainsPoint(world_point(0, 0, 10.5f).get(), 0.4f), 0);
  EXPECT_EQ(spot->QueryVolumeContainsPoint(world_point(0, 0, 0).get(), 0), 0);
  EXPECT_EQ(spot->VolumeContainsPoint(world_point(0, 7, 8).get(), 0), 1.0f);
  // The box follows the cone into world space: 10 along +X, 10 to each side.
  const AABBf box = spot->aabb->Value();
  EXPECT_NEAR(box.x0, 1, 1e-3f);
  EXPECT_NEAR(box.x1, 11, 1e-3f);
  EXPECT_NEAR(box.y1 - box.y0, 20, 1e-3f);
  // These cubes are 5 units ahead of the light and 7 units behind it.
  Ref<TMesh> inside = Cube({6, 2, 3});
  Ref<TMesh> behind = Cube({-6, 2, 3});
  EXPECT_EQ(spot->AffectsMesh(inside.get()), 1);
  EXPECT_EQ(spot->AffectsMesh(behind.get()), 0);
}

// Each stage's centre is the midpoint of its depth interval: stage 0 covers 0 to 6 and gives 3,
// stage 1 covers 6 to 20 and gives 13, stage 2 covers 20 to 100 and gives 60. After stage 1's
// distance becomes 50, (6 + 50) / 2 gives 28.
TEST_F(LightTest, DirectionalStagesFitTheViewingCamera) {
  Ref<TDirectionalLight> sun = CreateDirectionalLight(nullptr);
  Ref<TCamera> camera = CreateCamera(nullptr);
  camera->SetViewport(0, 0, 400, 200);
  camera->UpdateViewport();
  sun->Update(camera.get());
  EXPECT_EQ(sun->Center(0), 3);
  EXPECT_EQ(sun->Center(1), 13);
  EXPECT_EQ(sun->Center(2), 60);
  // The sphere around stage 0 reaches the corner of the view at its far distance.
  const Vec3f corner = camera->Matrix().Inverse().TimesPoint(camera->ToWorld(Vec3f{0, 0, 6}));
  EXPECT_NEAR(sun->Area(0), corner.DistanceTo(Vec3f{0, 0, 3}), 1e-4f);
  SetShadowDistance(sun.get(), 50, 1);
  sun->Update(camera.get());
  EXPECT_EQ(sun->Center(1), 28);
  // The light is never culled from this camera, and its LOD position is the camera's world
  // position.
  EXPECT_EQ(sun->Culled(camera.get()), 0);
  EXPECT_EQ(sun->LODPosition->Value().DistanceTo(camera->WorldPosition()), 0);
}

}  // namespace
}  // namespace gh

// The framework without a picture: making, freeing and resetting frameworks and their
// layers, the framework commands with and without a current framework, the renderer's
// defaults and setters, its water meshes and the statistics text.
#include "render/framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "assets/mesh.h"
#include "assets/primitives.h"
#include "assets/surface.h"
#include "engine/framework_module.h"
#include "foundation/engine_globals.h"
#include "physics/world_creation.h"
#include "render/camera.h"
#include "render/framework_commands.h"
#include "render/renderer.h"
#include "render/renderer_stats.h"
#include "scene/listener.h"
#include "scene/pivot.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/assets/assets_fixtures.h"

namespace gh {
namespace {

// TearDown frees only the framework that is still current; a test that makes other frameworks or
// worlds frees them itself.
class Framework : public ::testing::Test {
protected:
  void SetUp() override { InitFrameworkModule(); }
  void TearDown() override {
    if (CurrentFramework) CurrentFramework->Free();
    // Both globals are cleared by hand so the next test starts with no current framework and no
    // current world, whatever Free left behind.
    CurrentFramework = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  // Number of entities in the world's entity list; the tests use it to see which entities a
  // framework call made or freed.
  static int Count(TWorld* world) { return world->entities->Count(); }
};

// The three layers each get a new world, none of them the world that was current before, and the
// main one is left current. The listener is parented to the main camera, so the main world holds
// exactly two entities.
TEST_F(Framework, CreateMakesThreeLayersAndLeavesTheMainWorldCurrent) {
  Ref<TWorld> before = CreateWorld();
  Ref<TFramework> f = CreateFramework();
  ASSERT_TRUE(f);
  EXPECT_EQ(CurrentFramework, f);
  EXPECT_EQ(currentworld, f->main->world);
  EXPECT_EQ(f->statsEnabled, 1);
  EXPECT_STREQ(TFramework::version, "1.05");
  for (TLayer* layer : {f->background.get(), f->main.get(), f->transparency.get()}) {
    ASSERT_TRUE(layer->Usable());
    EXPECT_EQ(layer->camera->clsmode, 0) << "the renderer clears what it needs";
    EXPECT_NE(layer->world, before);
  }
  ASSERT_TRUE(f->listener);
  EXPECT_EQ(f->listener->parent.get(), f->main->camera.get());
  EXPECT_EQ(Count(f->main->world.get()), 2);  // the camera and the listener
  EXPECT_EQ(Count(before.get()), 0) << "other worlds stay as they are";
  ASSERT_TRUE(f->renderer);
  // The fixture frees only the framework, so the world made before it is freed here.
  before->Free();
}

// The framework made last becomes current. Freeing the other one clears its members and keeps the
// current one; freeing the current one leaves none current.
TEST_F(Framework, TwoFrameworksAndFreeingThem) {
  Ref<TFramework> first = CreateFramework();
  Ref<TFramework> second = CreateFramework();
  EXPECT_EQ(CurrentFramework, second);
  EXPECT_TRUE(first->main->Usable()) << "the first keeps its worlds until it is freed";
  FreeFramework(first.get());
  EXPECT_EQ(CurrentFramework, second) << "freeing another framework leaves the current one";
  EXPECT_FALSE(first->main || first->renderer || first->listener);
  // Kept in a Ref so its entity count can still be read after the framework is freed; 0 shows the
  // camera and listener were freed with it.
  Ref<TWorld> mainWorld = second->main->world;
  FreeFramework(second.get());
  EXPECT_EQ(CurrentFramework, nullptr);
  EXPECT_FALSE(second->listener) << "the listener went with the main world";
  EXPECT_EQ(Count(mainWorld.get()), 0);
  // A null framework is passed last; the test only needs the call to return.
  FreeFramework(nullptr);
}

TEST_F(Framework, CommandsWithNoFrameworkDoNothing) {
  ASSERT_EQ(CurrentFramework, nullptr);
  // A world of the script's own stays current with its one entity, whatever the
  // commands find.
  Ref<TWorld> world = CreateWorld();
  Ref<TEntity> pivot = CreatePivot(nullptr);
  Ref<TVec4> v = New<TVec4>(Vec4f{1, 1, 1, 1});
  // Each command is paired with its name so a failed expectation names the command that broke it.
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"RenderFramework", [] { RenderFramework(); }},
      {"UpdateFramework", [] { UpdateFramework(); }},
      {"ResetFramework", [] { ResetFramework(); }},
      {"SetZoom", [] { SetZoom(3); }},
      {"SetStats", [] { SetStats(2); }},
      {"SetBloom", [] { SetBloom(1); }},
      {"SetWater", [] { SetWater(1); }},
      {"SetHDR", [] { SetHDR(1); }},
      {"SetReflectionElements", [] { SetReflectionElements(3); }},
      {"SetSkybox", [] { SetSkybox(nullptr); }},
      {"SetBackgroundColor", [&] { SetBackgroundColor(v.get()); }},
      {"SetWaterColor", [&] { SetWaterColor(v.get(), nullptr); }},
  };
  // After each command, the current framework must be unchanged and the script's world must still
  // be current with its one pivot alive. A current framework must also still have no layers,
  // renderer or listener, so no command builds them on demand.
  auto runEach = [&](TFramework* current) {
    for (const auto& [name, command] : commands) {
      command();
      EXPECT_EQ(CurrentFramework.get(), current) << name;
      EXPECT_EQ(currentworld, world) << name;
      EXPECT_EQ(Count(world.get()), 1) << name;
      EXPECT_FALSE(pivot->IsFreed()) << name;
      if (current) {
        EXPECT_FALSE(current->main || current->background || current->transparency || current->renderer ||
                     current->listener)
            << name;
      }
    }
  };
  runEach(nullptr);
  // A framework made by its constructor has no layers and no renderer, and gets none.
  Ref<TFramework> empty = New<TFramework>();
  ASSERT_EQ(CurrentFramework, empty);
  ASSERT_EQ(currentworld, world);
  runEach(empty.get());
  // The 2 comes from the SetStats(2) command in the list; no other command changed the empty
  // framework.
  EXPECT_EQ(empty->statsEnabled, 2) << "the one setting of its own";
  world->Free();
}

// Each of the renderer's entities is made while its layer's world is current, so it lands in that
// world. Reset must keep these and free everything else in all three worlds.
TEST_F(Framework, ResetKeepsOnlyTheFrameworksOwnEntities) {
  Ref<TFramework> f = CreateFramework();
  TRenderer& r = *f->renderer;
  // The renderer's own meshes and cameras, as the frame makes them.
  f->background->SetWorld();
  r.skybox = CreateCube(nullptr);
  r.waterbackgroundreflectioncamera = New<TCamera>();
  f->transparency->SetWorld();
  r.waterpatch = TRenderer::CreatePatch(2, 2);
  r.watertransparencyreflectioncamera = New<TCamera>();
  // Made in the transparency world, so its being freed shows reset reaches layers other than the
  // main one.
  Ref<TPivot> extra = New<TPivot>();
  f->main->SetWorld();
  r.waterbackdrop = TRenderer::CreateBackdropMesh();
  r.waterreflectioncamera = New<TCamera>();
  // A script's entities, a parent with its child among them.
  Ref<TMesh> cube = CreateCube(nullptr);
  Ref<TPivot> parent = New<TPivot>();
  Ref<TPivot> child = New<TPivot>();
  // The child is freed along with its parent; both are checked below.
  child->SetParent(parent.get(), 0);
  ResetFramework(nullptr);
  EXPECT_TRUE(cube->IsFreed() && parent->IsFreed() && child->IsFreed() && extra->IsFreed());
  EXPECT_EQ(Count(f->main->world.get()), 4);  // camera, listener, backdrop, reflection camera
  // Background: the layer camera, the skybox and the background reflection camera. Transparency:
  // the layer camera, the patch and its reflection camera, with `extra` gone.
  EXPECT_EQ(Count(f->background->world.get()), 3);
  EXPECT_EQ(Count(f->transparency->world.get()), 3);
  for (TEntity* e : std::initializer_list<TEntity*>{f->listener.get(), r.skybox.get(), r.waterpatch.get(),
                                                    r.waterbackdrop.get(), r.waterreflectioncamera.get()})
    EXPECT_FALSE(e->IsFreed());
}

// UpdateFramework ticks each layer's world exactly once and leaves the main world current, even
// though another world was made after the framework. SetZoom sets the zoom on every layer's
// camera.
TEST_F(Framework, UpdateAndZoomReachEveryLayer) {
  Ref<TFramework> f = CreateFramework();
  Ref<TWorld> other = CreateWorld();
  UpdateFramework();
  EXPECT_EQ(currentworld, f->main->world);
  for (TLayer* layer : {f->background.get(), f->main.get(), f->transparency.get()})
    EXPECT_EQ(layer->world->updateticks, 1);
  SetZoom(2);
  for (TLayer* layer : {f->background.get(), f->main.get(), f->transparency.get()})
    EXPECT_FLOAT_EQ(layer->camera->zoom, 2);
  other->Free();
}

// A layer whose world was freed is skipped. Across two updates and a render its warning is logged
// once, while the main world still updates on both calls.
TEST_F(Framework, AFreedLayerIsLeftOutWithOneWarning) {
  Ref<TFramework> f = CreateFramework();
  Ref<TWorld> background = f->background->world;
  FreeWorld(background.get());
  size_t warnings = 0;
  {
    test::LogCapture log;
    UpdateFramework();
    UpdateFramework();
    RenderFramework();
    for (const std::string& line : log.Lines())
      if (line.find("background layer") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(f->main->world->updateticks, 2);
  // With the main world and a layer camera gone, the three commands must still return without
  // failing; their results sum to 0.
  f->main->world = nullptr;
  f->transparency->camera = nullptr;
  EXPECT_EQ(UpdateFramework() + RenderFramework() + SetZoom(2), 0);
}

// ---- The renderer -----------------------------------------------------------------------------

TEST(Renderer, Defaults) {
  Ref<TRenderer> r = New<TRenderer>();
  // A table of name, actual and expected value, so a failing default names its field; integer
  // fields are cast to float to share the table.
  const struct {
    const char* name;
    float got, want;
  } values[] = {{"contrast", r->contrast, 1},
                {"brightness", r->brightness, 1},
                {"saturation", r->saturation, 1},
                {"hdrenabled", float(r->hdrenabled), 0},
                {"backgroundmode", float(r->backgroundmode), 1},
                {"fog range far", r->fogrange->y, 1000},
                {"fog angle", r->fogangle->y, 15},
                {"fog colour", r->fogcolor->w, 0.5f},
                {"near dof range", r->dofnearrange->y, 10},
                {"far dof range", r->doffarrange->x, 300},
                {"far dof range end", r->doffarrange->y, 500},
                {"causticsenabled", float(r->causticsenabled), 1},
                {"ssaostrength", r->ssaostrength, 8},
                {"watercolor", r->watercolor->x, 1},
                {"watersoftness", r->watersoftness, 1},
                {"submersion fog", r->submersionfogcolor->x, 0.25f},
                {"submersion range", r->submersionfogrange->y, 50},
                {"reflectionrendercomponents", float(r->reflectionrendercomponents), 16},
                {"waveamplitude", r->waveamplitude, 4},
                {"wavespeed", r->wavespeed, 1},
                {"waterreflectionquality", float(r->waterreflectionquality), 1},
                {"background alpha", r->backgroundcolor->w, 0}};
  for (const auto& v : values) EXPECT_FLOAT_EQ(v.got, v.want) << v.name;
  EXPECT_EQ(r->postbuffer[0], nullptr);
  EXPECT_TRUE(r->hdrbuffer.empty());
  EXPECT_EQ(TRenderer::MINBUFFERSIZE, 8);
  EXPECT_FLOAT_EQ(TRenderer::IRISADJUSTMENTSPEED, 0.025f);
  // Gives 31 for -1 and 32, where C++'s % would give -1.
  EXPECT_FLOAT_EQ(TRenderer::Modulate(-1, 32), 31);
}

// The background colour keeps the caller's vector, so a later change to `v` shows through. Fog and
// water colours are copied at the call. A null submersion colour leaves the default 0.25, and a
// null background colour raises ScriptError.
TEST(Renderer, SettersCopyVectorsButTheBackgroundKeepsTheCallers) {
  Ref<TRenderer> r = New<TRenderer>();
  Ref<TVec4> v = New<TVec4>(Vec4f{0.1f, 0.2f, 0.3f, 0.4f});
  r->SetBackgroundColor(v.get());
  r->SetDistanceFogColor(v.get());
  r->SetWaterColor(v.get(), nullptr);
  v->x = 0.9f;
  EXPECT_FLOAT_EQ(r->backgroundcolor->x, 0.9f);
  EXPECT_FLOAT_EQ(r->fogcolor->x, 0.1f);
  EXPECT_FLOAT_EQ(r->watercolor->x, 0.1f);
  EXPECT_FLOAT_EQ(r->submersionfogcolor->x, 0.25f) << "a Null fog colour changes only the surface";
  r->SetWaterColor(v.get(), v.get());
  EXPECT_FLOAT_EQ(r->submersionfogcolor->x, 0.9f);
  EXPECT_THROW(r->SetBackgroundColor(nullptr), ScriptError);
  r->SetDistanceFogRange(5, 50);
  r->SetNearDOFRange(1, 2);
  r->SetFarDOFRange(3, 4);
  r->SetWaterVisibility(6, 7);
  r->SetDistanceFogAngle(8, 9);
  EXPECT_EQ(r->fogrange->Value(), (Vec2f{5, 50}));
  EXPECT_EQ(r->dofnearrange->Value(), (Vec2f{1, 2}));
  EXPECT_EQ(r->doffarrange->Value(), (Vec2f{3, 4}));
  EXPECT_EQ(r->submersionfogrange->Value(), (Vec2f{6, 7}));
  EXPECT_EQ(r->fogangle->Value(), (Vec2f{8, 9}));
}

// freebuffercount rises only when a switch actually changes value. A repeated SetBloom(1) or
// SetGodRays(1) adds nothing, so three changes add three.
TEST(Renderer, OnlyChangesOfTheBufferSwitchesFreeTheBuffers) {
  Ref<TRenderer> r = New<TRenderer>();
  const int start = r->freebuffercount;
  r->SetBloom(1);
  r->SetBloom(1);
  EXPECT_EQ(r->freebuffercount, start + 1);
  r->SetGodRays(1);
  r->SetGodRays(1);
  EXPECT_EQ(r->freebuffercount, start + 2);
  // Float targets need shader model 4.
  const int sm4 = ShaderModel4Supported;
  // Without shader model 4, SetHDR(1) is refused: hdrenabled and hdrformat stay 0 and no buffers
  // are freed.
  ShaderModel4Supported = 0;
  r->SetHDR(1);
  EXPECT_EQ(r->hdrenabled, 0);
  EXPECT_EQ(r->hdrformat, 0);
  ShaderModel4Supported = 1;
  r->SetHDR(1);
  r->SetHDR(1);
  EXPECT_EQ(r->hdrenabled, 1);
  EXPECT_EQ(r->hdrformat, 6);
  EXPECT_EQ(r->freebuffercount, start + 3);
  // Restores the global so later tests see the real capability.
  ShaderModel4Supported = sm4;
}

// SetWater(1) sets the current world's fluid plane to (0, 1, 0, -h) for height h; setting the
// height while water is off leaves the world without a plane. The first SetWater gives wave
// amplitude 0, and the next height change gives 0.04.
TEST(Renderer, WaterSetsTheCurrentWorldsFluidPlane) {
  Ref<TWorld> world = CreateWorld();
  Ref<TRenderer> r = New<TRenderer>();
  r->SetWaterHeight(2);
  EXPECT_FALSE(world->fluidplane) << "water is off";
  r->SetWater(1);
  ASSERT_TRUE(world->fluidplane);
  EXPECT_EQ(world->fluidplane->Value(), (Planef{0, 1, 0, -2}));
  EXPECT_FLOAT_EQ(world->fluidwaveamplitude, 0);
  r->SetWaterHeight(3);
  EXPECT_EQ(world->fluidplane->Value(), (Planef{0, 1, 0, -3}));
  EXPECT_FLOAT_EQ(world->fluidwaveamplitude, 0.04f);
  r->watermaterial[0] = New<TMaterial>();
  // Turning water off removes the plane and drops the loaded surface material.
  r->SetWater(0);
  EXPECT_FALSE(world->fluidplane);
  EXPECT_FALSE(r->watermaterial[0]) << "loaded again when the water returns";
  // PointSubmerged is strict: 2.999 is below height 3, while 3.0 on the plane is not.
  EXPECT_EQ(r->PointSubmerged(2.999f), 1);
  EXPECT_EQ(r->PointSubmerged(3.0f), 0) << "on the plane is not below it";
  world->Free();
  // These TEST cases have no fixture TearDown, so the current world is cleared by hand.
  currentworld = nullptr;
}

TEST(Renderer, WaterMeshes) {
  Ref<TWorld> world = CreateWorld();
  // A 20 by 20 patch has 21 * 21 = 441 vertices and 20 * 20 * 2 = 800 triangles. Vertex 0 is one
  // corner, 440 the opposite one and 220 the centre.
  Ref<TMesh> patch = TRenderer::CreatePatch(20, 20);
  ASSERT_EQ(patch->CountSurfaces(), 1);
  TSurface* s = patch->GetSurface(1);
  EXPECT_EQ(s->CountVertices(), 441);
  EXPECT_EQ(s->CountTriangles(), 800);
  EXPECT_EQ(patch->viewdistance, 3);
  // The first row starts at the square's corner, texture coordinates run up.
  EXPECT_EQ(s->GetVertexPosition(0)->Value(), (Vec3f{-0.5f, 0, -0.5f}));
  EXPECT_EQ(s->GetVertexTexCoords(0, 0)->Value(), (Vec2f{0, 1}));
  EXPECT_EQ(s->GetVertexPosition(440)->Value(), (Vec3f{0.5f, 0, 0.5f}));
  EXPECT_EQ(s->GetVertexNormal(220)->Value(), (Vec3f{0, 1, 0}));
  // Row 1 starts at index 21, so the first triangle joins two vertices of the second row to vertex
  // 1 of the first.
  EXPECT_EQ(s->TriangleVertex(0, 0), 21);
  EXPECT_EQ(s->TriangleVertex(0, 1), 22);
  EXPECT_EQ(s->TriangleVertex(0, 2), 1);
  Ref<TMesh> backdrop = TRenderer::CreateBackdropMesh();
  TSurface* b = backdrop->GetSurface(1);
  EXPECT_EQ(b->CountVertices(), 24);
  EXPECT_EQ(b->CountTriangles(), 10);
  EXPECT_EQ(b->GetVertexPosition(23)->Value(), (Vec3f{0.5f, -1, 0.5f}));
  world->Free();
  currentworld = nullptr;
}

TEST(RendererStats, TheLinesOfEachMode) {
  Ref<TWorld> world = New<TWorld>();
  world->ShadowsDrawn = 2;
  world->stats_rendertime = 60;
  world->stats_entitydrawtime = 1.5f;
  world->stats_entitiesdrawn = 7;
  world->stats_batchdrawtime = 0.25f;
  world->stats_batchesdrawn = 3;
  world->stats_lightsdrawn = 1;
  trisrendered = 300;
  shadowtrisrendered = 30;
  const std::vector<StatsLine> one = StatsText(1, world.get());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y, 1);
  EXPECT_EQ(one[0].text.rfind("FPS: ", 0), 0u);
  const std::vector<StatsLine> two = StatsText(2, world.get());
  ASSERT_EQ(two.size(), 15u);
  // The null entry is the memory line, which is checked below only by its prefix and a positive
  // number after those 11 characters.
  const char* const want[] = {"100 polys",
                              "10 shadow polys",
                              nullptr,
                              "2 shadows rendered",
                              "World render time:60.0000000",
                              "Entity cull time:0.00000000",
                              "Entity draw time:1.50000000",
                              "Terrain draw time:0.00000000",
                              "Vegetation draw time:0.00000000",
                              "Octree update time:0.00000000",
                              "7  entities drawn",
                              "Batch draw time: 0.250000000",
                              "3 batches drawn",
                              "1 lights drawn"};
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(two[i + 1].y, 17 + 16 * int(i));
    if (want[i]) {
      EXPECT_EQ(two[i + 1].text, want[i]);
    }
  }
  EXPECT_EQ(two[3].text.rfind("Mem Usage: ", 0), 0u);
  EXPECT_GT(std::stoll(two[3].text.substr(11)), 0);
  world->Free();
  currentworld = nullptr;
}

}  // namespace
}  // namespace gh

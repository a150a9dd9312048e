// Particle emitters without a display: the simulation seen through the emitter's
// bounds, its particle arrays and its vertex bytes; births, deaths and pausing over the
// world update's physics steps; one-shot emitters; bad input; sorting; repeatability.
#include "render/emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "assets/surface.h"
#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "math/tvec.h"
#include "platform/random.h"
#include "render/emitter_commands.h"
#include "scene/world_commands.h"
#include "terrain/terrain.h"
#include "terrain/terrain_commands.h"
#include "tests/assets/assets_fixtures.h"
#include "tests/scene/scene_fixtures.h"

namespace gh {
namespace {

// Fixture for every emitter test below; each test starts from a fresh scene, and emitters it makes
// are listed in that scene's world.
class EmitterTest : public test::SceneTest {
protected:
  // The engine module is initialised before the scene fixture's own setup, so the hook is in place
  // before any world exists.
  void SetUp() override {
    InitEngineModule();  // the world update reaches the emitters through its hook
    test::SceneTest::SetUp();
  }
  // An emitter at the origin without jitter, so that positions are exact.
  Ref<TEmitter> Make(int count, int lifetime, Vec3f velocity, int cyclemode = 0) {
    // The velocity goes in as a referenced vector; v holds it alive for the CreateEmitter call,
    // and cyclemode 1 makes the one-shot emitters used below.
    Ref<TVec3> v = New<TVec3>(velocity);
    Ref<TEmitter> e = CreateEmitter(count, lifetime, v.get(), cyclemode, nullptr);
    e->SetWaver(0);
    return e;
  }
  // Tests use the y centre of the emitter's bounds as a particle's height; with one particle at x
  // = z = 0 the two are the same.
  static float CentreY(TEmitter& e) { return e.aabb->Value().cy; }
  // Counts particles that went from any other state to alive between two snapshots; before must be
  // at least as long as after, and a death and rebirth inside one interval is not counted.
  static int Births(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    int n = 0;
    for (size_t i = 0; i < after.size(); ++i)
      n += (before[i] != kParticleAlive && after[i] == kParticleAlive) ? 1 : 0;
    return n;
  }
};

// Vertex bytes are 64 per particle: four corners of four floats each (the fourth float is the
// corner code read in later tests); texcoords take 48 bytes per particle, 12 per corner.
TEST_F(EmitterTest, ANewEmitterIsListedAndWaitsForItsFirstUpdate) {
  Ref<TEmitter> e = Make(3, 1000, {0, 1, 0});
  EXPECT_EQ(e->GetClass(), kClassEmitter);
  EXPECT_EQ(e->GetKey("class", ""), "Emitter");
  EXPECT_TRUE(world->emitters->Contains(e.get()));
  EXPECT_TRUE(world->root->emitters->Contains(e.get()));
  EXPECT_EQ(e->needsReset, 1);
  EXPECT_EQ(e->Count(), 0);
  EXPECT_GE(e->rotationoffset, 0.0f);
  EXPECT_LT(e->rotationoffset, 360.0f);
  UpdateWorld(1);
  EXPECT_EQ(e->needsReset, 0);
  EXPECT_EQ(e->Count(), 3);
  EXPECT_EQ(e->surface->vertexarray->data->Size(), 3 * 64);
  EXPECT_EQ(e->surface->texcoordarray[0]->data->Size(), 3 * 48);
}

// With 60 physics steps to the second, velocity 6 gives 0.1 per step and a 1000 ms life ends in
// step 60.
TEST_F(EmitterTest, OneParticleRisesEachStepDiesInUpdateSixtyAndIsBornAgain) {
  Ref<TEmitter> e = Make(1, 1000, {0, 6, 0});
  e->SetColorf(1, 1, 1, 0.5f, 0);
  UpdateWorld(1);
  ASSERT_EQ(e->particleActive[0], kParticleAlive) << "born in the first update";
  // One update gives a birth at the origin and then one step, so y = 6 / 60 = 0.1.
  EXPECT_NEAR(CentreY(*e), 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(e->particlealpha[0], 0.5f) << "the entity alpha at birth";
  e->SetColorf(1, 1, 1, 0.25f, 0);
  for (int update = 2; update <= 59; ++update) {
    UpdateWorld(1);
    ASSERT_EQ(e->particleActive[0], kParticleAlive) << "update " << update;
    ASSERT_NEAR(CentreY(*e), 0.1f * float(update), 1e-3f) << "update " << update;
  }
  EXPECT_FLOAT_EQ(e->particlealpha[0], 0.5f) << "kept until the next birth";
  UpdateWorld(1);
  EXPECT_NE(e->particleActive[0], kParticleAlive) << "dead in update 60";
  UpdateWorld(1);
  EXPECT_EQ(e->particleActive[0], kParticleAlive) << "born again in update 61";
  EXPECT_NEAR(CentreY(*e), 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(e->particlealpha[0], 0.25f);
}

// Waver 5 and a sideways velocity make any step visible, so equal positions, lives and colour
// bytes show that zero steps change nothing.
TEST_F(EmitterTest, AnUpdateWithoutAPhysicsStepMovesNothing) {
  Ref<TEmitter> e = Make(8, 1000, {0, 3, 1});
  e->SetWaver(5);
  for (int i = 0; i < 40; ++i) UpdateWorld(1);
  const std::vector<float> positions = e->particleNextPosition, lives = e->particleLife;
  const std::vector<uint8_t> colours(e->surface->colorarray->data->Buf(),
                                     e->surface->colorarray->data->Buf() + e->surface->colorarray->data->Size());
  UpdateWorld(0);
  EXPECT_EQ(e->particleNextPosition, positions);
  EXPECT_EQ(e->particleLife, lives);
  EXPECT_EQ(0, std::memcmp(colours.data(), e->surface->colorarray->data->Buf(), colours.size()));
}

TEST_F(EmitterTest, FourParticlesAreBornAQuarterLifetimeApartThenOncePerLifetimeEach) {
  Ref<TEmitter> e = Make(4, 1000, {0, 1, 0});
  int firstBirth[4] = {0, 0, 0, 0};
  int births = 0;
  // Starting from all waiting lets births in the very first update count.
  std::vector<uint8_t> before(4, kParticleWaiting);
  for (int update = 1; update <= 600; ++update) {  // ten seconds
    UpdateWorld(1);
    births += Births(before, e->particleActive);
    for (int i = 0; i < 4; ++i)
      if (firstBirth[i] == 0 && e->particleActive[size_t(i)] == kParticleAlive) firstBirth[i] = update;
    before = e->particleActive;
  }
  // The last particle is born first: about 250, 500, 750 and 1000 ms in.
  EXPECT_NEAR(firstBirth[3], 15, 1);
  EXPECT_NEAR(firstBirth[2], 30, 1);
  EXPECT_NEAR(firstBirth[1], 45, 1);
  EXPECT_NEAR(firstBirth[0], 60, 1);
  // 600 updates are ten lifetimes of 60; four particles each born once per lifetime give 4 x 10 =
  // 40, with a margin of one for a birth at the edge.
  EXPECT_NEAR(births, 40, 1) << "four births per lifetime";
}

// After 90 updates particles are alive; the 120 paused updates are two lifetimes, enough for every
// one of them to die without rebirth.
TEST_F(EmitterTest, APausedEmitterLetsItsParticlesFinishAndBirthsResumeAfterResume) {
  Ref<TEmitter> e = Make(4, 1000, {0, 1, 0});
  for (int i = 0; i < 90; ++i) UpdateWorld(1);
  PauseEmitter(e.get());
  EXPECT_EQ(EmitterPaused(e.get()), 1);
  std::vector<uint8_t> before = e->particleActive;
  int births = 0;
  for (int i = 0; i < 120; ++i) {
    UpdateWorld(1);
    births += Births(before, e->particleActive);
    before = e->particleActive;
  }
  EXPECT_EQ(births, 0);
  for (uint8_t state : e->particleActive) EXPECT_NE(state, kParticleAlive);
  // Dormant corners are hidden.
  const float* v = reinterpret_cast<const float*>(e->surface->vertexarray->data->Buf());
  // Four particles of four corners give 16 corners; a fourth float of -1 marks each hidden one.
  for (int corner = 0; corner < 16; ++corner) EXPECT_EQ(v[corner * 4 + 3], -1.0f);

  ResumeEmitter(e.get());
  EXPECT_EQ(e->IsPaused(), 0);
  for (int i = 0; i < 60; ++i) {  // one lifetime
    UpdateWorld(1);
    births += Births(before, e->particleActive);
    before = e->particleActive;
  }
  // Births keep counting from the pause, so 4 here means no birth happened while paused and one
  // per particle after resuming.
  EXPECT_EQ(births, 4) << "each particle is born again at its next wrap, within one lifetime";
}

// Unlike the continuous emitter, all five particles are alive at update 59, and the emitter leaves
// the world list when their 1000 ms end in update 60.
TEST_F(EmitterTest, AOneShotEmitterFreesItselfInItsSixtiethUpdate) {
  Ref<TEmitter> e = Make(5, 1000, {0, 1, 0}, 1);
  for (int update = 1; update <= 59; ++update) {
    UpdateWorld(1);
    ASSERT_FALSE(e->IsFreed()) << "update " << update;
  }
  for (uint8_t state : e->particleActive) EXPECT_EQ(state, kParticleAlive);
  UpdateWorld(1);
  EXPECT_TRUE(e->IsFreed());
  EXPECT_FALSE(world->emitters->Contains(e.get()));

  // Several of them in one list walk, and a count of 0 goes in the first update.
  Ref<TEmitter> a = Make(2, 100, {0, 1, 0}, 1), b = Make(0, 1000, {0, 1, 0}, 1), c = Make(2, 100, {0, 1, 0}, 1);
  Ref<TEmitter> keep = Make(2, 100, {0, 1, 0}, 0);
  UpdateWorld(1);
  EXPECT_TRUE(b->IsFreed());
  for (int i = 0; i < 10; ++i) UpdateWorld(1);
  EXPECT_TRUE(a->IsFreed());
  EXPECT_TRUE(c->IsFreed());
  EXPECT_FALSE(keep->IsFreed());
  // Only keep remains, since e, a, b and c have all been freed.
  EXPECT_EQ(world->emitters->Count(), 1);
}

// Thirty updates put the particles mid-life, so a change in particleLife after Show proves that
// hiding, not their state, stopped the updates.
TEST_F(EmitterTest, HiddenEmittersAreFrozen) {
  Ref<TEmitter> e = Make(2, 1000, {0, 6, 0});
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  e->Hide();
  const std::vector<float> lives = e->particleLife;
  for (int i = 0; i < 10; ++i) UpdateWorld(1);
  EXPECT_EQ(e->particleLife, lives);
  e->Show();
  UpdateWorld(1);
  EXPECT_NE(e->particleLife, lives);
}

// Counts are clamped to 0 to 16384, and only a changed count logs a warning; a null velocity
// leaves the default (0, 1, 0).
TEST_F(EmitterTest, CountsOutsideTheSortableRangeAreClampedWithAWarning) {
  struct {
    int count, intensity;
  } cases[] = {{-5, 0}, {0, 0}, {16384, 16384}, {16385, 16384}, {1 << 30, 16384}};
  for (const auto& c : cases) {
    test::LogCapture log;
    Ref<TEmitter> e = CreateEmitter(c.count, 1000, nullptr, 0, nullptr);
    EXPECT_EQ(e->intensity, c.intensity) << c.count;
    EXPECT_EQ(log.Count("Warning: CreateEmitter"), c.count == c.intensity ? 0 : 1) << c.count;
    EXPECT_EQ(e->velocity, (Vec3f{0, 1, 0})) << "no velocity given";
    UpdateWorld(1);
    EXPECT_EQ(e->Count(), c.intensity);
    // Freeing each emitter keeps the world's lists from growing across the cases.
    e->Free();
  }
}

// Each of the eight calls has a NaN or infinite part and logs one warning; the checks below show
// that every refused call left its old value.
TEST_F(EmitterTest, BadSettingsAreRefusedAndBadLifetimesBirthNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Ref<TEmitter> e = Make(4, 1000, {0, 1, 0});
  Ref<TVec3> bad = New<TVec3>(Vec3f{0, inf, 0});
  test::LogCapture log;
  e->SetRadius(nan, 1);
  e->SetVelocity(bad.get(), nullptr);
  // A valid base velocity paired with a bad random one is refused as a whole: velocity stays (0,
  // 1, 0), not (1, 2, 3).
  e->SetVelocity(New<TVec3>(Vec3f{1, 2, 3}).get(), bad.get());
  e->SetArea(bad.get());
  e->SetAccelerationf(0, nan, 0);
  e->SetWaver(inf);
  e->SetRotationSpeed(nan);
  SetEmitterRadius1Field(e.get(), inf);
  EXPECT_EQ(log.Count("Warning: "), 8);
  EXPECT_EQ(e->radius1, 0.01f);
  EXPECT_EQ(e->radius2, 0.05f);
  EXPECT_EQ(e->velocity, (Vec3f{0, 1, 0}));
  EXPECT_EQ(e->rndvelocity, (Vec3f{0, 0, 0}));
  EXPECT_EQ(e->area, (Vec3f{0, 0, 0}));
  EXPECT_EQ(e->acceleration, (Vec3f{0, 0, 0}));
  EXPECT_EQ(e->waver, 0.0f);
  EXPECT_EQ(e->rotationspeed, 1.0f);

  // A script may shorten the alpha array: missing entries read 0 and a birth refills.
  for (int i = 0; i < 5; ++i) UpdateWorld(1);
  e->particlealpha.clear();
  // 130 updates are over two lifetimes, so every particle is born again and the array is back to
  // four entries.
  for (int i = 0; i < 130; ++i) UpdateWorld(1);
  EXPECT_EQ(e->particlealpha.size(), 4u);

  // Zero, negative and INT_MIN lifetimes all store 0 and never produce a living particle.
  for (int lifetime : {0, -100, std::numeric_limits<int>::min()}) {
    Ref<TEmitter> z = Make(3, lifetime, {0, 1, 0});
    EXPECT_EQ(z->lifetime, 0) << lifetime;
    for (int i = 0; i < 5; ++i) UpdateWorld(1);
    for (uint8_t state : z->particleActive) EXPECT_NE(state, kParticleAlive) << lifetime;
  }
}

// Fade is life-linear times alpha up to 950 ms (0.05); at 975 ms it is 0.0125, half the linear
// 0.025, and 0 at the full lifetime.
TEST_F(EmitterTest, TheFadeFallsLinearlyThenQuadraticallyAndReachesTheAlphaBytes) {
  struct {
    float life, alpha, fade;
  } cases[] = {{0, 1, 1}, {500, 1, 0.5f}, {500, 0.5f, 0.25f}, {950, 1, 0.05f}, {975, 1, 0.0125f}, {1000, 1, 0}};
  for (const auto& c : cases) EXPECT_NEAR(ParticleFade(c.life, 1000, c.alpha), c.fade, 1e-5f) << c.life;
  // ColorByte clamps to 0 to 255 and turns NaN into 0.
  EXPECT_EQ(ColorByte(2.0f * 255.0f), 255);
  EXPECT_EQ(ColorByte(-3.0f), 0);
  EXPECT_EQ(ColorByte(std::numeric_limits<float>::quiet_NaN()), 0);

  Ref<TEmitter> e = Make(1, 1000, {0, 1, 0});
  for (int i = 0; i < 30; ++i) UpdateWorld(1);  // life 500 ms
  const uint8_t* c = e->surface->colorarray->data->Buf();
  // The expected byte is taken from the particle's actual life, truncated as int, so step timing
  // cannot make the check flaky.
  const int expected = int(ParticleFade(e->particleLife[0], 1000, 1) * 255.0f);
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(c[corner * 4 + 3], expected);
    // The colour was never set, so the first byte of each corner stays at 255.
    EXPECT_EQ(c[corner * 4 + 0], 255);
  }
}

// A 900 ms life spread over three particles gives 300 ms, about 18 updates, between births.
TEST_F(EmitterTest, CornerCodesHideUnbornParticlesAndNumberTheOthers) {
  Ref<TEmitter> continuous = Make(3, 900, {0, 1, 0});
  Ref<TEmitter> oneShot = Make(3, 900, {0, 1, 0}, 1);
  for (int i = 0; i < 25; ++i) UpdateWorld(1);  // particle 2 born (after 300 ms), 0 and 1 not yet
  auto code = [](TEmitter& e, int vertex) {
    return reinterpret_cast<const float*>(e.surface->vertexarray->data->Buf())[vertex * 4 + 3];
  };
  for (int k = 0; k < 4; ++k) {
    // Particle 0 is unborn, so its corners carry -1, while particle 2's corners carry their own
    // numbers 8 to 11.
    EXPECT_EQ(code(*continuous, k), -1.0f);
    EXPECT_EQ(code(*continuous, 8 + k), float(8 + k));
    // In the one-shot emitter particle 1's corners carry 0 to 3 rather than 4 to 7.
    EXPECT_EQ(code(*oneShot, 4 + k), float(k));
  }
}

TEST_F(EmitterTest, ParticlesClingToTheFirstTerrain) {
  // The shader directory is registered before the terrain is created.
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  Ref<TTerrain> ground = CreateTerrain(16);
  ASSERT_TRUE(ground);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) SetTerrainHeight(ground.get(), x, y, 0.002f * float(x), 0);
  // Velocity 2 along x over 30 steps of 1/60 s moves the particle to x = 1.
  Ref<TEmitter> e = Make(1, 1000, {2, 0, 0});
  e->clingToGround = 1;
  e->SetRadius(0.2f, 0.4f);
  for (int i = 0; i < 30; ++i) UpdateWorld(1);
  const float x = e->particleNextPosition[0], z = e->particleNextPosition[2];
  EXPECT_NEAR(x, 1.0f, 1e-3f);
  // Elevation above 0.5 makes sure the particle sits on raised ground, not on a zero height.
  EXPECT_GT(TerrainElevation(ground.get(), x, z), 0.5f);
  // The clinging height is the ground plus three quarters of radius2: 0.4 x 0.75 = 0.3.
  EXPECT_NEAR(e->particleNextPosition[1], TerrainElevation(ground.get(), x, z) + 0.4f * 0.75f, 1e-4f);
}

TEST_F(EmitterTest, TheSameSeedGivesTheSameVertexBytes) {
  auto run = [&](int seed) {
    SeedRnd(seed);
    Ref<TEmitter> e = CreateEmitter(50, 700, New<TVec3>(Vec3f{0, 2, 0}).get(), 0, nullptr);
    e->SetVelocity(New<TVec3>(Vec3f{0, 2, 0}).get(), New<TVec3>(Vec3f{1, 0.5f, 1}).get());
    e->SetArea(New<TVec3>(Vec3f{2, 1, 2}).get());
    e->SetWaver(3);
    for (int i = 0; i < 45; ++i) UpdateWorld(1);
    // Tween writes the particle state into the vertex, texcoord and colour arrays before their
    // bytes are read.
    e->Tween(nullptr);
    std::vector<uint8_t> bytes;
    for (TVertexArray* a :
         {e->surface->vertexarray.get(), e->surface->texcoordarray[0].get(), e->surface->colorarray.get()})
      bytes.insert(bytes.end(), a->data->Buf(), a->data->Buf() + a->data->Size());
    e->Free();
    return bytes;
  };
  const std::vector<uint8_t> first = run(1234), again = run(1234), other = run(99);
  // 64 + 48 + 16 bytes per particle for 50 particles; the colour array holds four bytes per
  // corner.
  EXPECT_EQ(first.size(), 50u * (64 + 48 + 16));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

// Keys sort descending; ties, including 0 against -0, keep index order. For {1, 3, 2, 3, -1}: 3 at
// 1, 3 at 3, 2 at 2, 1 at 0, -1 at 4.
TEST_F(EmitterTest, ParticlesSortFarthestFirstKeepingTiesInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    std::vector<float> keys;
    std::vector<uint32_t> order;
  } cases[] = {
      {{}, {}},
      {{4}, {0}},
      {{1, 3, 2, 3, -1}, {1, 3, 2, 0, 4}},
      {{0.0f, -0.0f, 0.0f}, {0, 1, 2}},
      {{-2, -7, 1e30f, -1e30f, 5}, {2, 4, 0, 1, 3}},
      {{2, 2, 2, 2}, {0, 1, 2, 3}},
  };
  // order and scratch are reused across calls; each call replaces order, as the empty case shows.
  std::vector<uint32_t> order, scratch;
  for (const auto& c : cases) {
    SortParticlesFarthestFirst(c.keys.data(), int(c.keys.size()), order, scratch);
    EXPECT_EQ(order, c.order);
  }
  // Against a comparison sort over many keys with repeats.
  std::vector<float> keys;
  // 613 distinct values over 5000 keys gives many repeats, and the 0.25 step minus 60 mixes signs.
  for (int i = 0; i < 5000; ++i) keys.push_back(float((i * 7919) % 613) * 0.25f - 60.0f);
  SortParticlesFarthestFirst(keys.data(), int(keys.size()), order, scratch);
  std::vector<uint32_t> expected(keys.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint32_t(i);
  std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
  EXPECT_EQ(order, expected);
  // Not-a-number keys make no undefined behaviour: every index comes out once.
  std::vector<float> odd = {1, nan, 2, nan};
  SortParticlesFarthestFirst(odd.data(), 4, order, scratch);
  std::vector<uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(EmitterTest, SortSurfaceIndexesTheCornersOfTheFarthestParticleFirst) {
  // Zero velocity keeps the particles where z is set below.
  Ref<TEmitter> e = Make(3, 1000, {0, 0, 0});
  UpdateWorld(1);
  const float z[3] = {5, 20, 10};
  // The next-position array holds three floats per particle; index 2 is z.
  for (int i = 0; i < 3; ++i) e->particleNextPosition[size_t(i) * 3 + 2] = z[i];
  e->Tween(nullptr);
  // A camera at the origin looking along +z, then one turned round to look along -z.
  e->SortSurface(Mat4f::Identity());
  auto indices = [&] {
    std::vector<int> out;
    for (int i = 0; i < e->surface->indicearray->Count(); ++i) out.push_back(int(e->surface->Index(i)));
    return out;
  };
  // Particle 1 (z 20) is farthest, then particle 2 (z 10), then particle 0 (z 5); each expands to
  // its four corner indices.
  EXPECT_EQ(indices(), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3}));
  e->SortSurface(Mat4f::FromYaw(180));
  // Turned round, the distances reverse, giving particles 0, 2, 1, and the list still has twelve
  // entries.
  EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7})) << "rebuilt, not appended";
}

// The copy keeps the paused flag and cling setting, yet starts with no particles and waits for its
// first update like a new emitter.
TEST_F(EmitterTest, ACopyTakesTheSettingsAndStartsAfresh) {
  Ref<TEmitter> e = Make(6, 800, {1, 2, 3}, 0);
  e->SetRadius(0.3f, 0.6f);
  e->SetArea(New<TVec3>(Vec3f{1, 1, 1}).get());
  e->clingToGround = 1;
  e->Pause();
  for (int i = 0; i < 5; ++i) UpdateWorld(1);
  Ref<TEntity> copied = e->Copy(0);
  auto* c = DownCast<TEmitter>(copied.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->intensity, 6);
  EXPECT_EQ(c->lifetime, 800);
  EXPECT_EQ(c->velocity, (Vec3f{1, 2, 3}));
  EXPECT_EQ(c->radius2, 0.6f);
  EXPECT_EQ(c->area, (Vec3f{1, 1, 1}));
  EXPECT_EQ(c->paused, 1);
  EXPECT_EQ(c->clingToGround, 1);
  EXPECT_EQ(c->needsReset, 1);
  EXPECT_EQ(c->Count(), 0);
  EXPECT_TRUE(world->emitters->Contains(c));
}

}  // namespace
}  // namespace gh

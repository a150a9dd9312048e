// Vegetation layers with models written by the test: setting and deleting models,
// generation with the shared random generator, collision proxies and the pick.
#include <cmath>
#include <vector>

#include "assets/material_file.h"
#include "assets/model.h"
#include "physics/body_commands.h"
#include "physics/collision_types.h"
#include "platform/filesystem.h"
#include "platform/random.h"
#include "scene/pick_result.h"
#include "scene/pick_walk.h"
#include "scene/world_commands.h"
#include "tests/terrain/vegetation_fixture.h"

namespace gh::test {
namespace {

// Gathers every instance matrix of one layer by walking a box of plus or minus 1e9, which holds
// any placed instance. The walk's filter is the layer plus one: in the region walk of the tree
// tests, 0 visits every layer and 4 visits layer 3 alone.
std::vector<Mat4f> AllInstances(TQuadTree& tree, int layer) {
  AABBf everything;
  everything.x0 = everything.y0 = everything.z0 = -1e9f;
  everything.x1 = everything.y1 = everything.z1 = 1e9f;
  everything.Update();
  std::vector<Mat4f> out;
  tree.root->ForEachInstanceInAABBDo(
      everything,
      [](const Mat4f& m, int, void* o) {
        static_cast<std::vector<Mat4f>*>(o)->push_back(m);
        // Returning 1 keeps the walk going. The tree tests show that 0 stops it for the rest of
        // that leaf.
        return 1;
      },
      layer + 1, &out);
  return out;
}

// Counts the non-null collision proxies of one layer over every leaf. A leaf whose Instances
// returns null for the layer adds nothing, so leaves without that layer count 0.
int Proxies(TQuadTree& tree, int layer) {
  struct Count {
    int layer, n = 0;
  } count{layer};
  tree.root->ForEachLeafDo(
      [](TQuadTreeLeaf* leaf, void* c) {
        Count& k = *static_cast<Count*>(c);
        if (const LeafLayerInstances* s = leaf->Instances(k.layer))
          for (const auto* p : s->instanceproxy) k.n += p ? 1 : 0;
        // Returning 1 moves on to the next leaf, so all leaves are counted.
        return 1;
      },
      &count);
  return count.n;
}

TEST_F(VegetationTest, ModelsAreSetKeptAndDeleted) {
  WriteTreeModel("tree");
  Ref<TTerrain> t = Make(256);
  TQuadTree& tree = *t->quadtree;
  TVegetationLayer& l = *tree.layer[3];
  // The 1 means the model loaded. A lodcount of 2 shows that WriteTreeModel gives the tree a
  // second level, and the box runs from x -1 to a top at y 4.
  EXPECT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 3), 1);
  EXPECT_EQ(l.lodcount, 2);
  ASSERT_EQ(l.vegetationobject.size(), 2u);
  EXPECT_EQ(l.vegetationobject[0]->surface.size(), 1u);
  EXPECT_EQ(l.aabb.x0, -1);
  EXPECT_EQ(l.aabb.y1, 4);
  // The layer's radius is taken from its own box, not from the instances.
  EXPECT_FLOAT_EQ(l.radius, l.aabb.radius);
  EXPECT_TRUE(l.shape);
  EXPECT_EQ(StripDir(l.path), "tree.gmf");
  // After setting, the layer keeps its meshes and shape, but no model instance stays in the world.
  EXPECT_EQ(world->models->Count(), 0) << "the model instance is freed";

  // Both instances are in layer 3. Here x 10 and x -50 lie on either side of the centre line x =
  // 0.
  AddVegetationInstance(t.get(), At(10, 0, 10), 3);
  AddVegetationInstance(t.get(), At(-50, 0, 10), 3);
  EXPECT_EQ(tree.CountInstances(3), 2);
  // A path that does not load changes nothing.
  EXPECT_EQ(SetVegetationModel(t.get(), "abstract::nothing.gmf", 3), 0);
  EXPECT_EQ(l.lodcount, 2);
  EXPECT_EQ(tree.CountInstances(3), 2);

  // Another model: the instances take its spheres.
  Write("big.gmf", tools::GMFBoxModel(2, 8, 1, {0, 0, 255, 255}).Write());
  // The leaf at x 10, z 10 is fetched before the change, so the same stored instance is checked
  // after it.
  TQuadTreeLeaf* leaf = tree.root->FindLeafAt(10, 10);
  // sqrt(6) is the half diagonal of the tree box: sqrt(1² + 2² + 1²) for half extents 1, 2, 1.
  EXPECT_FLOAT_EQ(leaf->InstanceRadius(3, 0), std::sqrt(6.0f));
  EXPECT_EQ(SetVegetationModel(t.get(), "abstract::big.gmf", 3), 1);
  EXPECT_EQ(l.lodcount, 1);
  // The existing instance's sphere is recomputed from the new model: sqrt(2² + 4² + 2²) = sqrt(24)
  // for half extents 2, 4, 2.
  EXPECT_FLOAT_EQ(leaf->InstanceRadius(3, 0), std::sqrt(24.0f));
  // The centre is 4 up, half of the new box's height of 8, above the instance at ground 0. big.gmf
  // has no level files, so lodcount becomes 1.
  EXPECT_EQ(leaf->InstanceCenter(3, 0), (Vec3f{10, 4, 10}));

  // An empty path deletes: instances and model go, settings and atlases stay.
  l.viewrange = 77;
  // A fresh texture placed in slot 0 shows whether deleting the model keeps the atlas.
  Ref<TTexture> atlas = New<TTexture>();
  l.billboardtexture[0] = atlas;
  // Unlike a path that fails to load, the empty path also returns 0, but it clears the levels, the
  // objects and every instance of the layer.
  EXPECT_EQ(SetVegetationModel(t.get(), "", 3), 0);
  EXPECT_EQ(l.lodcount, 0);
  EXPECT_TRUE(l.vegetationobject.empty());
  EXPECT_EQ(tree.CountInstances(3), 0);
  // Per-layer settings survive the delete.
  EXPECT_EQ(l.viewrange, 77);
  // Loading a model again brings back no instances and leaves the atlas slot as it was.
  EXPECT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 3), 1);
  EXPECT_EQ(l.billboardtexture[0].get(), atlas.get()) << "the old model's atlases stay";
  EXPECT_EQ(tree.CountInstances(3), 0);
}

TEST_F(VegetationTest, LevelsBeyondTheEighthAreIgnored) {
  // Ten levels of detail: a layer has batches for eight.
  Write("tall.gmf", TreeModel());
  // nine level files follow tall.gmf, which makes ten levels in all; only kMaxLevels of them are
  // loaded.
  for (int i = 1; i < 10; ++i) Write("talllod" + std::to_string(i) + ".gmf", TreeModelLevel1());
  Ref<TTerrain> t = Make(1024);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tall.gmf", 0), 1);
  TVegetationLayer& l = *tree.layer[0];
  EXPECT_EQ(l.lodcount, TVegetationLayer::kMaxLevels);
  EXPECT_EQ(l.vegetationobject.size(), size_t(TVegetationLayer::kMaxLevels));
  // An instance far past eight level steps takes the last batch.
  l.lodDistance = 10;
  l.viewrange = 1000;
  AddVegetationInstance(t.get(), At(0, 0, 500), 0);
  Ref<BoxCamera> camera = New<BoxCamera>();
  tree.Draw(camera.get());
  EXPECT_EQ(BatchCount(l, TVegetationLayer::kMaxLevels - 1), 1);
  // Empties the batches that Draw filled for this layer.
  ClearBatches(l);
}

TEST_F(VegetationTest, LayerFunctionsKeepTheirValuesAndRefuseBadLayers) {
  Ref<TTerrain> t = Make(128);
  // The rotation is kept as an integer cut toward zero: 0.9 gives 0, 1.5 gives 1, -1.7 gives -1,
  // and NaN gives 0.
  SetVegetationRandomRotation(t.get(), 0.9f, 5);
  EXPECT_EQ(GetVegetationRandomRotation(t.get(), 5), 0);
  SetVegetationRandomRotation(t.get(), 1.5f, 5);
  EXPECT_EQ(GetVegetationRandomRotation(t.get(), 5), 1);
  SetVegetationRandomRotation(t.get(), -1.7f, 5);
  EXPECT_EQ(GetVegetationRandomRotation(t.get(), 5), -1);
  SetVegetationRandomRotation(t.get(), std::nanf(""), 5);
  EXPECT_EQ(GetVegetationRandomRotation(t.get(), 5), 0);
  SetVegetationDensity(t.get(), 3, 5);
  SetVegetationRandomTilt(t.get(), 7, 5);
  SetVegetationRandomScale(t.get(), 0.25f, 5);
  SetVegetationLODDistance(t.get(), 20, 5);
  SetVegetationViewRange(t.get(), 400, 5);
  SetVegetationAlignToTerrain(t.get(), 1, 5);
  EXPECT_EQ(GetVegetationDensity(t.get(), 5), 3);
  EXPECT_EQ(GetVegetationRandomTilt(t.get(), 5), 7);
  EXPECT_EQ(GetVegetationRandomScale(t.get(), 5), 0.25f);
  EXPECT_EQ(GetVegetationLODDistance(t.get(), 5), 20);
  EXPECT_EQ(GetVegetationViewRange(t.get(), 5), 400);
  EXPECT_EQ(GetVegetationAlignToTerrain(t.get(), 5), 1);
  // castshadows was never set, so it reads its default of 1.
  EXPECT_EQ(GetVegetationCastShadows(t.get(), 5), 1);
  EXPECT_EQ(GetVegetationDensity(t.get(), 4), 8) << "another layer keeps its default";

  AABBf box;
  box.x1 = 4, box.y1 = 10, box.z1 = 2;
  // With the unset corner at 0, the half extents are 2, 5 and 1, and the largest is 5.
  EXPECT_EQ(LargestHalfExtent(box), 5);
  EXPECT_EQ(StripProtocolPrefix("abstract::tree.gmf"), "tree.gmf");
  EXPECT_EQ(StripProtocolPrefix("tree.gmf"), "tree.gmf");

  // A terrain has 32 layers, indexed 0 to 31, so 32 and -1 throw.
  EXPECT_THROW(GetVegetationDensity(t.get(), 32), ScriptError);
  EXPECT_THROW(SetVegetationModel(t.get(), "", -1), ScriptError);
  // A null terrain throws rather than returning 0.
  EXPECT_THROW(GenerateVegetation(nullptr, 0, 0), ScriptError);
  Ref<TTerrain> bare = New<TTerrain>();
  EXPECT_THROW(GetVegetationViewRange(bare.get(), 0), ScriptError) << "not initialised";
  bare->Free();
}

// Generation over a flat 64 terrain with density 8: grid points -4 to 4 each way.
class Generation : public VegetationTest {
protected:
  // The settings go first, and SeedRnd comes just before GenerateVegetation. After seeding, the
  // only draws from the shared generator are then generation's own, which the tests replay.
  Ref<TTerrain> Planted(int seed, float tilt, int rotation, float scale, int align = 0) {
    Ref<TTerrain> t = Make(64);
    // Gives layer 0 a model; without one, generation places nothing.
    GiveLayerBox(*t->quadtree, 0, 1, 4);
    SetVegetationRandomTilt(t.get(), tilt, 0);
    SetVegetationRandomRotation(t.get(), float(rotation), 0);
    SetVegetationRandomScale(t.get(), scale, 0);
    SeedRnd(seed);
    GenerateVegetation(t.get(), 0, align);
    return t;
  }
};

TEST_F(Generation, TheSameSeedGivesTheSameMatricesInThePartsOrderOfDraws) {
  Ref<TTerrain> a = Planted(99, 10, 0, 0.2f);
  // The generator state after generation is compared later with the state left by a replay.
  const int after = RndSeed();
  const std::vector<Mat4f> first = AllInstances(*a->quadtree, 0);
  // Density 8 on the 64 terrain gives 9 × 9 = 81 grid points.
  EXPECT_EQ(first.size(), 81u);
  // Generation turns the bulk-loading flag off again when it ends.
  EXPECT_EQ(VegetationBulkLoading, 0);

  // Per point: roll and pitch, the jitter in x and z, then the scale: five draws.
  SeedRnd(99);
  // A tilt of 10 draws roll and pitch in -10 to 10. A rotation of 0 draws no yaw here.
  const float roll = float(Rnd(-10, 10)), pitch = float(Rnd(-10, 10));
  // The first grid point is -4 × 8 = -32 on each axis, jittered by up to 4 (half the density)
  // either way.
  const float x = -32 + float(Rnd(-4, 4)), z = -32 + float(Rnd(-4, 4));
  // A scale setting of 0.2 draws a factor from 0.8 to 1.2.
  const float scale = float(Rnd(0.8, 1.2));
  // The other 80 points use 5 draws each, which is 81 × 5 - 5 in all. Any other number of draws
  // per point would leave a different seed.
  for (int i = 0; i < 81 * 5 - 5; ++i) Rnd(0, 1);
  EXPECT_EQ(RndSeed(), after);
  // The yaw is 0 because the random rotation is 0.
  Mat4f expected = Mat4f::FromYawPitchRoll(0, pitch, roll);
  // The scale multiplies the three basis rows only, not the translation.
  for (float* row : {&expected.ix, &expected.jx, &expected.kx})
    for (int c = 0; c < 3; ++c) row[c] *= scale;
  expected.tx = x, expected.tz = z;
  // The height comes from the terrain at the jittered spot, not from the grid point.
  expected.ty = a->GetElevation(x, z);
  TQuadTreeLeaf* leaf = a->quadtree->root->FindLeafAt(x, z);
  // The first point placed is instance 0 of its leaf.
  ASSERT_GT(leaf->instancecount[0], 0);
  const float* got = leaf->InstanceMatrix(0, 0);
  // An exact comparison holds because the same draws pass through the same operations.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], expected.data()[i]) << i;

  // A second terrain from the same seed must give the same matrices in the same walk order.
  Ref<TTerrain> b = Planted(99, 10, 0, 0.2f);
  const std::vector<Mat4f> second = AllInstances(*b->quadtree, 0);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i], first[i]) << i;
  // Seed 100 must give different draws from seed 99, and this is checked on the first matrix.
  const std::vector<Mat4f> other = AllInstances(*Planted(100, 10, 0, 0.2f)->quadtree, 0);
  EXPECT_NE(other[0], first[0]);
}

TEST_F(Generation, RandomYawAndAlignmentDrawTheirOwnNumbers) {
  // Rotation: roll, pitch, yaw, jitter, scale (six draws); aligned: jitter, yaw, scale.
  for (const auto& [rotation, align, draws] : {std::tuple{1, 0, 6}, std::tuple{0, 1, 4}}) {
    Ref<TTerrain> t = Planted(5, 0, rotation, 0, align);
    const int after = RndSeed();
    SeedRnd(5);
    for (int i = 0; i < 81 * draws; ++i) Rnd(0, 1);
    EXPECT_EQ(RndSeed(), after) << rotation << " " << align;
    const std::vector<Mat4f> m = AllInstances(*t->quadtree, 0);
    ASSERT_EQ(m.size(), 81u);
    // With no tilt on flat ground, the up axis stays vertical.
    EXPECT_NEAR(m[0].J().y, 1, 1e-5) << "upright on flat ground";
  }
}

TEST_F(Generation, SlopeAndHeightLimitsAndBadSettingsPlaceNothing) {
  Ref<TTerrain> t = Make(64);
  TQuadTree& tree = *t->quadtree;
  // Layer 0 has no model yet.
  GenerateVegetation(t.get(), 0, 0);
  EXPECT_EQ(tree.CountInstances(0), 0) << "a layer without a model";
  GiveLayerBox(tree, 0, 1, 4);
  // Flat ground has slope 0, which is below a minimum slope of 0.5.
  tree.layer[0]->minslope = 0.5f;
  GenerateVegetation(t.get(), 0, 0);
  EXPECT_EQ(tree.CountInstances(0), 0) << "flat ground has no slope";
  tree.layer[0]->minslope = 0;
  // The ground is at height 0, below a minimum height of 1.
  tree.layer[0]->minheight = 1;
  GenerateVegetation(t.get(), 0, 0);
  EXPECT_EQ(tree.CountInstances(0), 0) << "below the lowest height";
  tree.layer[0]->minheight = 0;
  // A density of zero, a negative density and NaN each place nothing.
  for (float density : {0.0f, -8.0f, std::nanf("")}) {
    SetVegetationDensity(t.get(), density, 0);
    GenerateVegetation(t.get(), 0, 0);
    EXPECT_EQ(tree.CountInstances(0), 0) << density;
  }
  SetVegetationDensity(t.get(), 16, 0);
  GenerateVegetation(t.get(), 0, 0);
  // Density 16 on the 64 terrain puts points at -32, -16, 0, 16 and 32, which is 5 per side and 25
  // in all.
  EXPECT_EQ(tree.CountInstances(0), 25) << "-2 to 2 each way";
  GenerateVegetation(t.get(), 0, 0);
  // A second run does not clear the first: 25 + 25.
  EXPECT_EQ(tree.CountInstances(0), 50) << "generation adds";
}

TEST_F(VegetationTest, CollisionTypesMakeAndDropProxiesAndTheBody) {
  WriteTreeModel("tree");
  Ref<TTerrain> t = Make(256);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 0), 1);
  // Six instances at x -100, -60, -20, 20, 60 and 100, all with z = 5.
  for (int i = 0; i < 6; ++i) AddVegetationInstance(t.get(), At(float(i) * 40 - 100, 0, 5), 0);
  TVegetationLayer& l = *tree.layer[0];
  // No proxies and no body exist until a collision type is set.
  EXPECT_EQ(Proxies(tree, 0), 0);
  EXPECT_FALSE(l.body);
  // Setting the type makes proxies for every existing instance and creates the layer's scene and
  // body.
  tree.SetCollisionType(0, 1);
  EXPECT_EQ(Proxies(tree, 0), 6);
  ASSERT_TRUE(l.scene);
  ASSERT_TRUE(l.body);
  EXPECT_EQ(l.body->collisiontype, 1);
  EXPECT_EQ(l.body->stepmode, 0);
  EXPECT_EQ(l.body->world.get(), world.get());
  // Added singly: the proxy follows at the next rebuild of the layer.
  AddVegetationInstance(t.get(), At(60, 0, -60), 0);
  EXPECT_EQ(Proxies(tree, 0), 6);
  // Only a rebuild adds the proxy of the seventh instance.
  tree.root->RebuildCollision(0, 0);
  EXPECT_EQ(Proxies(tree, 0), 7);
  // Freeing an instance drops its proxy at once: 7 becomes 6.
  tree.root->FindLeafAt(60, -60)->FreeInstance(0, 0);
  EXPECT_EQ(Proxies(tree, 0), 6);
  // Type 0 drops every proxy and the body.
  tree.SetCollisionType(0, 0);
  EXPECT_EQ(Proxies(tree, 0), 0);
  EXPECT_FALSE(l.body);
  tree.SetCollisionType(0, 2);
  // The reference keeps the body object reachable after the terrain is freed, so its freed state
  // can be checked.
  Ref<TBody> body = l.body;
  t->Free();
  EXPECT_TRUE(body->IsFreed()) << "the layer's body goes with the terrain";
}

TEST_F(VegetationTest, ANewModelGivesTheCollidingInstancesItsShape) {
  // Starts with no collision pairs and clears them again at the end.
  ClearCollisions();
  Collisions(1, 1, 1);
  WriteTreeModel("tree");  // 4 high
  Write("tower.gmf", tools::GMFBoxModel(2, 8, 1, {0, 0, 255, 255}).Write());
  Ref<TTerrain> t = Make(256);
  TQuadTree& tree = *t->quadtree;
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 0), 1);
  AddVegetationInstance(t.get(), At(20, 0, 30), 0);
  tree.SetCollisionType(0, 1);
  // Drops a unit box from 12 above the instance, runs 150 world updates, and returns its resting
  // height. The box is freed each time, so the two drops do not interfere.
  auto drop = [] {
    Ref<TBody> box = CreateBodyBox(1, 1, 1, nullptr);
    box->collisiontype = 1;
    box->SetMass(1);
    box->SetPositionf(20, 12, 30, 1);
    for (int i = 0; i < 150; ++i) UpdateWorld(1);
    const float y = box->WorldPosition().y;
    box->Free();
    return y;
  };
  // The tree is 4 high, and the box's half height of 0.5 adds to that: 4.5.
  EXPECT_NEAR(drop(), 4.5f, 0.1f);
  // The instance already placed collides as the new model, not as the old one.
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tower.gmf", 0), 1);
  // The proxy is replaced, not added to.
  EXPECT_EQ(Proxies(tree, 0), 1);
  ASSERT_TRUE(tree.layer[0]->body);
  // The tower is 8 high, so the box rests at 8 + 0.5.
  EXPECT_NEAR(drop(), 8.5f, 0.1f);
  ClearCollisions();
}

TEST_F(VegetationTest, PicksReportTheTerrainTheLayerAndTheTop) {
  WriteTreeModel("tree");
  Ref<TTerrain> t = Make(256);
  // Layer 0 has no model, so the empty path returns 0 and changes nothing that the pick relies on.
  ASSERT_EQ(SetVegetationModel(t.get(), "", 0), 0);
  ASSERT_EQ(SetVegetationModel(t.get(), "abstract::tree.gmf", 3), 1);
  AddVegetationInstance(t.get(), At(20, 0, 30), 3);
  AddVegetationInstance(t.get(), At(20, 0, 50), 3);
  // A vertical ray at x 20.5 goes down through the instance at x 20, z 30.
  Ref<TPick> p = LinePick(Vec3f{20.5f, 50, 30}, Vec3f{20.5f, -50, 30}, 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entity.get(), t.get());
  EXPECT_EQ(p->vegetationindex, 3);
  EXPECT_TRUE(p->surface);
  EXPECT_GE(p->triangle, 0);
  EXPECT_NEAR(p->y, 4, 1e-4) << "the top of the box";
  EXPECT_NEAR(p->ny, 1, 1e-4);
  // Sideways through both: the nearer one.
  p = LinePick(Vec3f{20, 2, 100}, Vec3f{20, 2, 0}, 0, 0);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->z, 51, 1e-4);
  // The same segment is blocked, so the result is 0. At x 0 the segment misses both boxes, so the
  // result is 1.
  EXPECT_EQ(PointVisible(Vec3f{20, 2, 100}, Vec3f{20, 2, 0}, 0, 0), 0);
  EXPECT_EQ(PointVisible(Vec3f{0, 2, 100}, Vec3f{0, 2, 0}, 0, 0), 1);
  // Beside the instances the ground is hit, with no vegetation index.
  p = LinePick(Vec3f{-20, 50, 30}, Vec3f{-20, -50, 30}, 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->vegetationindex, -1);
}

}  // namespace
}  // namespace gh::test

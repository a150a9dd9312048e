// The vegetation quad tree without a GL context: its shape, routing, counts, the lazy
// boxes and view distances, levels of detail chosen by the camera walk, the minimum
// distance, region walks and the layers' refusals.
#include <cmath>

#include "tests/terrain/vegetation_fixture.h"

namespace gh::test {
namespace {

TEST_F(VegetationTest, TreeShapeFollowsTheTerrainSizeAndAlwaysEnds) {
  struct Case {
    int resolution, leaves, levels;
    float leafWidth;
  };
  // 2R / 128 rounded, halves up, gives 2^(depth + 1) leaves a side; below 2 a side the
  // tree still splits once, and a tree of no size is one leaf.
  for (const Case c :
       {Case{1024, 256, 85, 128}, Case{512, 64, 21, 128}, Case{64, 4, 1, 64}, Case{32, 4, 1, 32}, Case{2, 1, 0, 4}}) {
    Ref<TTerrain> t = Make(c.resolution);
    ASSERT_TRUE(t && t->quadtree) << c.resolution;
    TQuadTree& tree = *t->quadtree;
    EXPECT_EQ(tree.terrain, t.get());
    EXPECT_EQ(tree.world, world.get());
    EXPECT_EQ(tree.layer.size(), 32u);
    EXPECT_EQ(tree.layer[31]->index, 31);
    EXPECT_EQ(tree.levels, c.levels) << c.resolution;
    EXPECT_EQ(Leaves(*tree.root), c.leaves) << c.resolution;
    TQuadTreeLeaf* corner = tree.root->FindLeafAt(-1e9f, -1e9f);
    ASSERT_TRUE(corner);
    EXPECT_FLOAT_EQ(corner->x1 - corner->x0, c.leafWidth) << c.resolution;
    EXPECT_FLOAT_EQ(corner->x0, -float(c.resolution)) << c.resolution;
    t->Free();
    EXPECT_FALSE(t->quadtree) << "freed with its terrain";
  }
}

TEST_F(VegetationTest, InstancesRouteToTheLowerSideOfCentreLinesAndCount) {
  Ref<TTerrain> t = Make(1024);  // leaves of 128 from -1024 to 1024
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4);
  GiveLayerBox(tree, 2, 1, 4);
  struct Case {
    float x, z, leafX0, leafZ0;
  };
  for (const Case c :
       {Case{0, 0, -128, -128}, Case{0.001f, 0, 0, -128}, Case{128, 256, 0, 128}, Case{-1024, -1024, -1024, -1024},
        Case{5000, -5000, 896, -1024}, Case{-3, 1023.5f, -128, 896}}) {
    TQuadTreeLeaf* leaf = tree.root->FindLeafAt(c.x, c.z);
    ASSERT_TRUE(leaf);
    const int before = leaf->instancecount[0];
    tree.AddInstance(At(c.x, 0, c.z), 0, 0);
    EXPECT_EQ(leaf->instancecount[0], before + 1) << c.x << ", " << c.z;
    EXPECT_FLOAT_EQ(leaf->x0, c.leafX0) << c.x << ", " << c.z;
    EXPECT_FLOAT_EQ(leaf->z0, c.leafZ0) << c.x << ", " << c.z;
  }
  for (int i = 0; i < 10; ++i) tree.AddInstance(At(float(i) * 50 - 250, 0, 300), 2, 0);
  EXPECT_EQ(tree.root->instancecount[0], 6);
  EXPECT_EQ(tree.root->instancecount[2], 10);
  EXPECT_EQ(tree.root->totalinstances, 16);
  TQuadTreeNode* quadrant = tree.root->child[2].get();  // x <= 0, z > 0
  EXPECT_EQ(quadrant->instancecount[2], 6);

  // One removed in its leaf counts down to the root; a layer freed from the root goes
  // everywhere, the other layer stays.
  TQuadTreeLeaf* leaf = tree.root->FindLeafAt(-250, 300);
  leaf->FreeInstance(2, 0);
  leaf->FreeInstance(2, 5);  // out of range: nothing
  EXPECT_EQ(tree.root->instancecount[2], 9);
  EXPECT_EQ(quadrant->instancecount[2], 5);
  tree.root->FreeInstances(0);
  EXPECT_EQ(tree.root->instancecount[0], 0);
  EXPECT_EQ(tree.root->totalinstances, 9);
  EXPECT_EQ(tree.root->FindLeafAt(0, 0)->instancecount[0], 0);
  EXPECT_EQ(tree.CountInstances(-1), 9);
}

TEST_F(VegetationTest, AddsThatCannotBePlacedAreRefused) {
  Ref<TTerrain> t = Make(256);
  TQuadTree& tree = *t->quadtree;
  tree.AddInstance(At(1, 0, 1), 0, 0);
  EXPECT_EQ(tree.CountInstances(0), 0) << "a layer without a model";
  GiveLayerBox(tree, 0, 1, 4);
  const float nan = std::nanf(""), inf = INFINITY;
  tree.AddInstance(At(nan, 0, 1), 0, 0);
  tree.AddInstance(At(1, 0, nan), 0, 0);
  tree.AddInstance(At(1, inf, 1), 0, 0);
  Mat4f bad = At(1, 0, 1);
  bad.jy = nan;
  tree.AddInstance(bad, 0, 0);
  EXPECT_EQ(tree.CountInstances(0), 0) << "matrices that are not finite";
  EXPECT_THROW(tree.AddInstance(At(1, 0, 1), 32, 0), ScriptError);
  EXPECT_THROW(tree.AddInstance(At(1, 0, 1), -1, 0), ScriptError);
}

TEST_F(VegetationTest, TheMinimumDistanceRefusesInTheSameLeafOnly) {
  Ref<TTerrain> t = Make(256);  // the centre line x = 0 parts leaves
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4);
  tree.AddInstance(At(-10, 0, 5), 0, 2);
  tree.AddInstance(At(-8.5f, 0, 5), 0, 2);  // 1.5 away in the same leaf
  EXPECT_EQ(tree.CountInstances(0), 1);
  tree.AddInstance(At(-7.9f, 0, 5), 0, 2);  // 2.1 away
  EXPECT_EQ(tree.CountInstances(0), 2);
  tree.AddInstance(At(-0.75f, 0, 5), 0, 2);
  tree.AddInstance(At(0.75f, 0, 5), 0, 2);  // 1.5 away, across the centre line
  EXPECT_EQ(tree.CountInstances(0), 4);
  tree.AddInstance(At(-8.5f, 0, 5), 0, 0);  // no minimum: every instance counts
  EXPECT_EQ(tree.CountInstances(0), 5);
}

TEST_F(VegetationTest, BoxesGoStaleUpToTheRootAndAreRefreshedByTheWalk) {
  Ref<TTerrain> t = Make(1024);
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4);
  Ref<BoxCamera> camera = New<BoxCamera>();
  tree.AddInstance(At(100, 10, 100), 0, 0);
  tree.Draw(camera.get());
  EXPECT_EQ(tree.root->aabbinvalid, 0);
  // A second instance far away in another leaf, after the first walk.
  tree.AddInstance(At(-500, 20, -600), 0, 0);
  for (TQuadTreeNode* n = tree.root->FindLeafAt(-500, -600)->parent; n; n = n->parent)
    EXPECT_EQ(n->aabbinvalid, 1) << "level " << n->level;
  tree.Draw(camera.get());
  const AABBf& b = tree.root->aabb;
  EXPECT_EQ(tree.root->aabbinvalid, 0);
  // A leaf that gets its first instance holds the cube around its sphere (radius
  // sqrt(6) for a box 2 x 4 x 2)...
  const float r = std::sqrt(6.0f);
  EXPECT_FLOAT_EQ(b.x0, -500 - r);
  EXPECT_FLOAT_EQ(b.y1, 22 + r);
  // ...until it is refreshed: then the model box under each matrix.
  tree.root->InvalidateAABBDown(0);
  tree.Draw(camera.get());
  EXPECT_FLOAT_EQ(b.x0, -501);
  EXPECT_FLOAT_EQ(b.z0, -601);
  EXPECT_FLOAT_EQ(b.x1, 101);
  EXPECT_FLOAT_EQ(b.y0, 10);
  EXPECT_FLOAT_EQ(b.y1, 24);
  ClearBatches(*tree.layer[0]);
}

TEST_F(VegetationTest, ViewDistancesArePerCameraKindAndRefreshedWhenStale) {
  Ref<TTerrain> t = Make(512);
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4, 2);
  GiveLayerBox(tree, 1, 1, 4, 2);
  TVegetationLayer& a = *tree.layer[0];
  TVegetationLayer& b = *tree.layer[1];
  a.viewrange = 100.7f;
  b.viewrange = 300;
  b.lodDistance = 30;
  tree.AddInstance(At(-100, 0, -100), 0, 0);
  tree.AddInstance(At(100, 0, 100), 1, 0);
  TQuadTreeNode& root = *tree.root;
  TQuadTreeNode& withA = *root.child[0];
  EXPECT_EQ(withA.GetViewDistance(0), 100) << "truncated";
  EXPECT_EQ(root.GetViewDistance(0), 300);
  // Lights: only layers with castshadows 2 count, billboard layers up to their meshes.
  EXPECT_EQ(root.GetViewDistance(1), 0);
  VegetationView lightView;
  lightView.light = 1;
  EXPECT_EQ(root.IsVisibleToCamera(lightView), 0);
  b.castshadows = 2;
  b.usebillboards = 1;
  root.InvalidateViewDistance();
  EXPECT_EQ(root.IsVisibleToCamera(lightView), 1);
  EXPECT_EQ(withA.IsVisibleToCamera(lightView), 0);
  EXPECT_EQ(root.GetViewDistance(1), 60);
  EXPECT_EQ(root.GetViewDistance(0), 300);

  // The field alone changes no cache; SetLayerViewDistance flags the nodes holding
  // the layer, and only them.
  a.viewrange = 500;
  EXPECT_EQ(withA.GetViewDistance(0), 100);
  tree.SetLayerViewDistance(1, 50);
  EXPECT_EQ(withA.GetViewDistance(0), 100) << "a node without layer 1 keeps its value";
  EXPECT_EQ(root.GetViewDistance(0), 500);
  EXPECT_EQ(root.child[3]->GetViewDistance(0), 50);
  // The last instance of a layer removed from a leaf flags its ancestors again.
  root.FindLeafAt(100, 100)->FreeInstance(1, 0);
  EXPECT_EQ(root.GetViewDistance(0), 500);
  EXPECT_EQ(root.child[3]->GetViewDistance(0), 0);
}

// The distance from a camera at the origin to an instance whose centre lies d away
// along +z (the model box of GiveLayerBox stands 4 high: its centre is 2 up).
Mat4f AtDistance(float d) { return At(0, -2, d); }

TEST_F(VegetationTest, TheWalkPutsEachInstanceInTheBatchOfItsLevel) {
  Ref<TTerrain> t = Make(512);
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4, 2);
  TVegetationLayer& l = *tree.layer[0];
  l.lodDistance = 50;
  l.viewrange = 300;
  Ref<BoxCamera> camera = New<BoxCamera>();
  struct Case {
    float distance;
    int billboards, level;  // level -1: in no batch
  };
  for (const Case c : {Case{40, 0, 0}, Case{120, 0, 1}, Case{300, 0, 1}, Case{300.5f, 0, -1}, Case{101, 1, -1},
                       Case{100, 1, 1}, Case{99, 1, 1}}) {
    l.usebillboards = c.billboards;
    tree.root->FreeInstances(0);
    tree.AddInstance(AtDistance(c.distance), 0, 0);
    tree.Draw(camera.get());
    EXPECT_EQ(BatchCount(l, 0), c.level == 0 ? 1 : 0) << c.distance;
    EXPECT_EQ(BatchCount(l, 1), c.level == 1 ? 1 : 0) << c.distance;
    ClearBatches(l);
  }
  // A level distance of 0 takes the last level.
  l.usebillboards = 0;
  l.lodDistance = 0;
  tree.Draw(camera.get());
  EXPECT_EQ(BatchCount(l, 1), 1);
  ClearBatches(l);
}

TEST_F(VegetationTest, TheWalkCullsByViewRangeAndFrustumAndLightsSeeOnlyShadowCasters) {
  Ref<TTerrain> t = Make(512);
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4, 2);
  TVegetationLayer& l = *tree.layer[0];
  l.lodDistance = 50;
  l.viewrange = 200;
  for (int i = 0; i < 10; ++i) tree.AddInstance(At(float(i) * 40 - 200, 0, 0), 0, 0);
  Ref<BoxCamera> camera = New<BoxCamera>();
  camera->SetPositionf(0, 2, 0, 1);
  auto drawn = [&] {
    tree.Draw(camera.get());
    const int n = BatchCount(l, 0) + BatchCount(l, 1);
    ClearBatches(l);
    return n;
  };
  EXPECT_EQ(drawn(), 10);
  // Only x > -1 in view: the instances from 0 to 160; either way of testing spheres.
  camera->view.x0 = -1;
  camera->view.Update();
  EXPECT_EQ(drawn(), 5);
  camera->describesShape = false;
  EXPECT_EQ(drawn(), 5);
  camera->view.x0 = -1e6f;
  camera->view.Update();
  camera->SetPositionf(-240, 2, 0, 1);
  EXPECT_EQ(drawn(), 5) << "within 200 of x = -240: -200 to -40";

  camera->islight = 1;
  camera->lodPosition = Vec3f{0, 2, 0};
  EXPECT_EQ(drawn(), 0) << "castshadows 1 casts nothing";
  l.castshadows = 2;
  tree.root->InvalidateViewDistance();
  for (const Ref<TQuadTreeNode>& c : tree.root->child) c->viewdistanceinvalidated = {1, 1};
  EXPECT_EQ(drawn(), 10) << "from the light's LOD point, not its position";
  l.usebillboards = 1;
  tree.SetLayerViewDistance(0, 200);
  EXPECT_EQ(drawn(), 5) << "billboard layers cast up to their mesh range (100)";
}

TEST_F(VegetationTest, RegionWalksVisitInstancesByBoxAndStopPerLeaf) {
  Ref<TTerrain> t = Make(512);
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4);
  GiveLayerBox(tree, 3, 1, 4);
  for (int i = 0; i < 4; ++i) tree.AddInstance(At(float(i) * 5 + 10, 0, 10), 0, 0);   // one leaf
  for (int i = 0; i < 4; ++i) tree.AddInstance(At(float(i) * 5 - 100, 0, 10), 0, 0);  // another
  tree.AddInstance(At(12, 0, 10), 3, 0);
  AABBf everything;
  everything.x0 = everything.y0 = everything.z0 = -1000;
  everything.x1 = everything.y1 = everything.z1 = 1000;
  everything.Update();
  struct Visit {
    int count = 0, lastIndex = 1000;  // 0 once an instance of this index is visited
  };
  auto count = [](const Mat4f&, int index, void* v) {
    Visit& visit = *static_cast<Visit*>(v);
    ++visit.count;
    return index < visit.lastIndex ? 1 : 0;
  };
  Visit all;
  tree.root->ForEachInstanceInAABBDo(everything, count, 0, &all);
  EXPECT_EQ(all.count, 9);
  Visit layer3;
  tree.root->ForEachInstanceInAABBDo(everything, count, 4, &layer3);
  EXPECT_EQ(layer3.count, 1);
  Visit stopping;
  stopping.lastIndex = 1;
  tree.root->ForEachInstanceInAABBDo(everything, count, 1, &stopping);
  EXPECT_EQ(stopping.count, 4) << "0 stops that leaf only: two in each";
  AABBf small;
  small.x0 = 14, small.x1 = 16, small.y0 = 0, small.y1 = 1, small.z0 = 9, small.z1 = 11;
  small.Update();
  Visit near;
  tree.root->ForEachInstanceInAABBDo(small, count, 1, &near);
  EXPECT_EQ(near.count, 1) << "spheres of radius sqrt(6) around x = 10, 15, 20, 25";
  Visit solid;
  tree.root->ForEachInstanceInSolidDo(MakeSolidBox(2000, 2000, 2000), count, 0, &solid);
  EXPECT_EQ(solid.count, 9);
  int leaves = 0;
  tree.root->ForEachLeafInAABBDo(
      small, [](TQuadTreeLeaf*, void* n) { return ++*static_cast<int*>(n); }, &leaves);
  EXPECT_EQ(leaves, 1);
}

TEST_F(VegetationTest, ClippingAndAligningKeepTheInstances) {
  Ref<TTerrain> t = Make(128);
  t->SetHeightData(Samples(128, [](int, int) { return 65535 / 5; }).data());  // 100 units up
  TQuadTree& tree = *t->quadtree;
  GiveLayerBox(tree, 0, 1, 4);
  VegetationBulkLoading = 1;
  for (int i = 0; i < 9; ++i) tree.AddInstance(At(float(i) - 30, 0, 10), 0, 0);
  VegetationBulkLoading = 0;
  TQuadTreeLeaf* leaf = tree.root->FindLeafAt(-30, 10);
  tree.root->ClipInstances();
  EXPECT_EQ(leaf->Instances(0)->instancematrix.size(), 9u * 16);
  EXPECT_EQ(leaf->Instances(0)->instanceradius.size(), 9u);
  leaf->AlignInstancesToTerrain(0);
  EXPECT_NEAR(leaf->InstanceMatrix(0, 4)[13], t->GetElevation(-26, 10), 1e-3);
  EXPECT_NEAR(leaf->InstanceCenter(0, 4).y, t->GetElevation(-26, 10) + 2, 1e-3);
  Mat4f scaled = At(-20, 0, 10);
  scaled.ix = 2, scaled.jy = 3, scaled.kz = 4;
  tree.AddInstance(scaled, 0, 0);
  EXPECT_EQ(leaf->GetInstanceScale(0, 9), (Vec3f{2, 3, 4}));
  EXPECT_FLOAT_EQ(leaf->InstanceRadius(0, 9), std::sqrt(2.0f * 2 + 6 * 6 + 4 * 4));
}

}  // namespace
}  // namespace gh::test

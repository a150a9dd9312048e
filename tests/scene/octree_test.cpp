// The octree: placement in the deepest containing node, counts, dropped lists, the three
// walks, depth settings, and a seeded random run checked against brute force.
#include "scene/octree.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "foundation/engine_globals.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using Octree = SceneTest;
using EntitySet = std::set<TEntity*>;

// Serves as the box walk's callback. The set comes in through the Object* extra argument and is
// cast back here. Because results go into a set, an entity offered twice is recorded once, so
// these helpers test which entities are offered, not how often.
int Collect(TEntity* e, Object* extra) {
  reinterpret_cast<EntitySet*>(extra)->insert(e);
  return 0;
}
// Adapts Collect to the visible walk's callback shape; the camera argument is not needed for
// collecting.
int CollectVisible(TEntity* e, CullCamera*, Object* extra) { return Collect(e, extra); }

// The ray walk's per-entity test takes no extra argument, so the result set is reached through
// this global. OnRay sets it only for the length of one Raycast.
EntitySet* gRayVisited = nullptr;
// Records every entity the ray walk hands over, whether or not its box is hit, and answers 1 for
// each.
int RecordRayTest(TEntity* e, const Vec3f&, const Vec3f&, float, int, TOctreeNode::RayFilterFn) {
  gRayVisited->insert(e);
  return 1;
}

EntitySet InBox(TOctreeNode& root, const AABBf& box) {
  EntitySet out;
  root.ForEachEntityInAABBDo(box, &Collect, reinterpret_cast<Object*>(&out));
  return out;
}

// CullTick is advanced first so the walk starts a new pass instead of reusing cull answers cached
// earlier.
EntitySet Visible(TOctreeNode& root, BoxCamera& camera) {
  EntitySet out;
  ++CullTick;
  root.ForEachVisibleEntityDo(&camera, &CollectVisible, reinterpret_cast<Object*>(&out), 1);
  return out;
}

// Passing RecordRayTest as the per-entity test makes the result the set of entities the walk
// reached, which can be more than the entities the segment actually hits.
EntitySet OnRay(TOctreeNode& root, const Vec3f& p0, const Vec3f& p1) {
  EntitySet out;
  gRayVisited = &out;
  root.Raycast(p0, p1, 0, 0, nullptr, &RecordRayTest);
  gRayVisited = nullptr;
  return out;
}

TOctreeNode* Child(TOctreeNode& n, int i, int j, int k) { return n.child[i][j][k].get(); }

int CountChildren(TOctreeNode& n) {
  int count = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) count += n.child[i][j][k] ? 1 : 0;
  return count;
}

// The depths fit leaves of 32 units. 2048 halves six times down to 32, giving 7 levels; 1024 needs
// five halvings, giving 6; 64 needs one, giving 2.
TEST(OctreeDepth, FollowsTheSizeAndIsClampedForSmallTrees) {
  EXPECT_EQ(TOctreeNode::Create(2048, 8)->iterations, 7);
  EXPECT_EQ(TOctreeNode::Create(1024, 8)->iterations, 6);
  // Too small or degenerate: the root is the only level, so placement always ends.
  for (float size : {16.0f, 4.0f, 0.0f}) {
    Ref<TOctreeNode> root = TOctreeNode::Create(size, 8);
    EXPECT_TRUE(root->IsLeaf()) << size;
    root->Populate(5);
    EXPECT_EQ(CountChildren(*root), 0) << size;
  }
  // Populate(100) makes only the eight level-1 children, and those are leaves. Index 2 lies
  // outside the 0 to 1 range of each axis, so CreateNode refuses it with a ScriptError.
  Ref<TOctreeNode> shallow = TOctreeNode::Create(64, 8);  // iterations 2: leaves at level 1
  shallow->Populate(100);
  ASSERT_EQ(CountChildren(*shallow), 8);
  EXPECT_EQ(CountChildren(*Child(*shallow, 1, 1, 1)), 0);
  EXPECT_THROW(shallow->CreateNode(2, 0, 0), ScriptError);
  // Leaves of a 2048 tree are 32 units wide.
  Ref<TOctreeNode> root = TOctreeNode::Create(2048, 8);
  TOctreeNode* n = root.get();
  // Makes the (0, 0, 0) child at each level and steps into it until a leaf is reached.
  while (!n->IsLeaf()) {
    n->CreateNode(0, 0, 0);
    n = Child(*n, 0, 0, 0);
  }
  EXPECT_EQ(n->level, 6);
  EXPECT_FLOAT_EQ(n->Cube().w, 32);
  // The root is centred on the origin with a half-width of 1024, so the lowest corner of the
  // lowest leaf is at -1024 on each axis.
  EXPECT_EQ(n->Cube().MinExtent(), (Vec3f{-1024, -1024, -1024}));
  // Children and parents hold each other until the tree is freed.
  shallow->Free();
  root->Free();
}

TEST_F(Octree, ScriptMadeNodesHoldEntitiesAtTheirOwnLevel) {
  Ref<TOctreeNode> node = New<TOctreeNode>();  // iterations 0: a leaf
  Ref<TestEntity> e = MakeBox({0, 0, 0});
  e->UpdateRecursiveAABB(1);
  node->InsertEntity(e.get());
  EXPECT_EQ(e->octreenode.get(), node.get());
  EXPECT_EQ(node->IncrementEntityCount(7), 0);  // out-of-range classes are ignored
  EXPECT_EQ(node->totalentities, 1);
  // Freeing the node also clears the entity's link back to it.
  node->Free();
  EXPECT_FALSE(e->octreenode);
}

TEST_F(Octree, PlacementEdgeCases) {
  TOctreeNode& root = *world->octree;
  // A box at the origin crosses the centre planes of every child, so only the root can hold it.
  // Placement still builds all eight children of the root.
  Ref<TestEntity> straddle = MakeBox({0, 0, 0}, 1);
  world->UpdateOctree();
  EXPECT_EQ(straddle->octreenode.get(), &root);
  EXPECT_EQ(CountChildren(root), 8);

  Ref<TestEntity> huge = MakeBox({0, 0, 0}, 5000);
  world->UpdateOctree();
  EXPECT_EQ(huge->octreenode.get(), &root);

  Ref<TestEntity> e = MakeBox({100.5f, 100.5f, 100.5f}, 1);
  world->UpdateOctree();
  TOctreeNode* leaf = e->octreenode.get();
  ASSERT_TRUE(leaf && leaf->IsLeaf());
  // These counts are snapshotted so the later moves can show the root's per-class counts
  // unchanged.
  std::vector<int> before = root.countentities;
  // Re-inserting a box that stays in its node changes nothing.
  e->SetPositionf(101, 101, 101, 0);
  world->UpdateOctree();
  EXPECT_EQ(e->octreenode.get(), leaf);
  EXPECT_EQ(root.countentities, before);

  // Leaf to leaf: the old leaf's class list goes, the common ancestors keep their counts.
  e->SetPositionf(140, 101, 101, 0);
  world->UpdateOctree();
  TOctreeNode* other = e->octreenode.get();
  ASSERT_NE(other, leaf);
  EXPECT_EQ(leaf->countentities[1], 0);
  EXPECT_FALSE(leaf->entities[1]);
  EXPECT_EQ(root.countentities, before);
  // Finds the lowest common ancestor. Each ancestor of the new node, from its parent upward, is
  // tested to see whether the old leaf's parent chain reaches it.
  TOctreeNode* common = other->parent.get();
  while (common) {
    TOctreeNode* a = leaf;
    while (a && a != common) a = a->parent.get();
    if (a == common) break;
    common = common->parent.get();
  }
  ASSERT_TRUE(common);
  // The moved box is of view class 1 and is the only class-1 entity under that ancestor, so the
  // count stays at 1 across the move.
  EXPECT_EQ(common->countentities[1], 1);
}

TEST_F(Octree, WalksHonourClassesHiddenEntitiesAndProjection) {
  TOctreeNode& root = *world->octree;
  Ref<TestEntity> near = MakeBox({10, 0, 0});
  Ref<TestEntity> pickOnly = MakeBox({20, 0, 0});
  // Class 4 is reached only by rays; the visible walk and box queries pass it over, as the three
  // expectations below show.
  pickOnly->SetViewDistance(4, 0);
  Ref<TestEntity> far = MakeBox({900, 0, 0});
  far->SetViewDistance(0, 0);  // culled beyond 50
  world->UpdateOctree();
  AABBf everywhere;
  everywhere.x0 = everywhere.y0 = everywhere.z0 = -2000;
  everywhere.x1 = everywhere.y1 = everywhere.z1 = 2000;

  Ref<BoxCamera> camera = New<BoxCamera>();
  EXPECT_EQ(Visible(root, *camera), (EntitySet{near.get()}));
  EXPECT_EQ(InBox(root, everywhere), (EntitySet{near.get(), far.get()}));
  EXPECT_EQ(OnRay(root, {0, 0, 0}, {1000, 0, 0}), (EntitySet{near.get(), pickOnly.get(), far.get()}));

  // An orthographic camera reaches every subtree, whatever the distance.
  camera->projMode = 2;
  camera->farRange = 5000;
  EXPECT_EQ(Visible(root, *camera), (EntitySet{near.get(), far.get()}));

  // A hidden flag set under the tree's feet: box queries still offer the entity.
  near->_hidden = 1;
  EXPECT_EQ(Visible(root, *camera), (EntitySet{far.get()}));
  EXPECT_EQ(OnRay(root, {0, 0, 0}, {1000, 0, 0}), (EntitySet{pickOnly.get(), far.get()}));
  EXPECT_EQ(InBox(root, everywhere).count(near.get()), 1u);
  near->_hidden = 0;

  // Freeing the tree takes out every class, the pick-only one too.
  root.Free();
  EXPECT_FALSE(pickOnly->octreenode);
  EXPECT_EQ(root.totalentities, 0);
}

TEST_F(Octree, WorldSizeRebuildsTheTreeAndRefusesImpossibleSizes) {
  Ref<TestEntity> e = MakeBox({10, 0, 0});
  world->UpdateOctree();
  Ref<TOctreeNode> old = world->octree;
  // The new root's half-width follows the largest dimension: 512 gives x1 = 256. The old tree is
  // emptied, and the entity returns on the next UpdateOctree.
  world->SetSize(Vec3f{512, 100, 200});
  EXPECT_NE(world->octree.get(), old.get());
  EXPECT_EQ(world->octree->Cube().x1, 256);
  EXPECT_EQ(old->totalentities, 0);
  world->UpdateOctree();
  EXPECT_EQ(world->octree->totalentities, 1);

  Ref<TOctreeNode> kept = world->octree;
  // Zero, negative, NaN and infinite sizes each leave the current tree in place.
  for (float bad : {0.0f, -5.0f, NAN, INFINITY}) world->SetSize(Vec3f{bad, 100, 100});
  EXPECT_EQ(world->octree.get(), kept.get());

  // The cull ranges rebuild the tree only when they change.
  world->SetCullRange(50, 125, 500);
  EXPECT_EQ(world->octree.get(), kept.get());
  world->SetCullRange(60, 125, 500);
  EXPECT_NE(world->octree.get(), kept.get());
}

// Every count equals a recount, every empty class list is gone.
int CheckCounts(TOctreeNode& n) {
  // Recounts each class as this node's own list size plus every child's count, recursing first.
  // Any count left stale by a move, hide or free therefore shows up at the node where it diverges.
  std::vector<int> recount(kViewRangeClasses, 0);
  for (int c = 0; c < kViewRangeClasses; ++c) {
    if (n.entities[c]) recount[c] += n.entities[c]->Count();
    if (n.countentities[c] == 0) {
      EXPECT_FALSE(n.entities[c]) << "level " << n.level;
    }
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        if (TOctreeNode* ch = Child(n, i, j, k)) {
          EXPECT_EQ(ch->parent.get(), &n);
          CheckCounts(*ch);
          for (int c = 0; c < kViewRangeClasses; ++c) recount[c] += ch->countentities[c];
        }
  EXPECT_EQ(n.countentities, recount) << "level " << n.level;
  int total = 0;
  for (int c : recount) total += c;
  EXPECT_EQ(n.totalentities, total);
  return total;
}

TEST_F(Octree, RandomOperationsKeepPlacementAndWalksRight) {
  // The fixed seed makes every run perform the same 10000 operations, so a failure can be
  // reproduced.
  std::mt19937 rng(20260214);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  // The range is 0 to n-1, so n must not be zero. Every pick over live happens only once live
  // holds at least 50 entries.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto randomPoint = [&] {
    // Mostly inside the world, a few straddling its edge or outside.
    return Vec3f{uniform(-1100, 1100), uniform(-300, 300), uniform(-1100, 1100)};
  };
  std::vector<Ref<TestEntity>> live;
  int operations = 0, checks = 0, deepest = 0, hiddenSeen = 0, childrenSeen = 0;

  auto check = [&] {
    // Pending moves are placed first, so the counts and placement checked below describe the
    // current positions.
    world->UpdateOctree();
    TOctreeNode& root = *world->octree;
    int total = CheckCounts(root);
    int placed = 0;
    for (const Ref<TestEntity>& e : live) {
      hiddenSeen += e->_hidden ? 1 : 0;
      childrenSeen += e->parent ? 1 : 0;
      // Only unhidden roots of hierarchies go into the tree. A child or a hidden entity must have
      // no node.
      bool shouldBePlaced = !e->parent && e->_hidden == 0;
      ASSERT_EQ(static_cast<bool>(e->octreenode), shouldBePlaced);
      if (!shouldBePlaced) continue;
      ++placed;
      TOctreeNode& node = *e->octreenode;
      AABBf box = e->recursiveaabb->Value();
      int c = ViewRangeClass(e->viewdistance);
      ASSERT_EQ(e->octreeviewclass, c);
      ASSERT_TRUE(node.entities[c] && node.entities[c]->Contains(e.get()));
      // The root may hold boxes that stick out of its cube, such as huge or edge-straddling ones,
      // so containment is checked only below level 0.
      if (node.level > 0) {
        ASSERT_TRUE(node.Cube().Contains(box));
      }
      deepest = std::max(deepest, node.level);
      // An inner node must have all eight children, none of which contains the box; otherwise the
      // box should have been placed deeper.
      if (!node.IsLeaf()) {  // deepest: no child holds the box
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
              ASSERT_TRUE(Child(node, i, j, k));
              ASSERT_FALSE(Child(node, i, j, k)->Cube().Contains(box));
            }
      }
    }
    // The counted total equals the number of placed entities, so no freed or hidden entity is
    // still counted.
    ASSERT_EQ(total, placed);

    // The walks against brute force over the same entities.
    AABBf query;
    Vec3f q = randomPoint();
    float half = uniform(1, 300);
    query.x0 = q.x - half, query.y0 = q.y - half, query.z0 = q.z - half;
    query.x1 = q.x + half, query.y1 = q.y + half, query.z1 = q.z + half;
    EntitySet boxExpected, visibleExpected, inViewExpected, rayMust;
    Ref<BoxCamera> camera = New<BoxCamera>();
    camera->SetPositionf(q.x, q.y, q.z, 0);
    camera->view = query;
    camera->view.Update();
    Vec3f p0 = randomPoint(), p1 = randomPoint();
    ++CullTick;
    Ref<BoxCamera> open = New<BoxCamera>();  // no frustum: only the distance classes cull
    open->SetPositionf(q.x, q.y, q.z, 0);
    for (const Ref<TestEntity>& e : live) {
      if (!e->octreenode) continue;
      AABBf box = e->recursiveaabb->Value();
      int c = e->octreeviewclass;
      // The brute force mirrors the walks' rules: box and visible queries cover classes 0 to 3
      // only, while a ray must reach every placed entity whose box meets the segment.
      if (c <= 3 && box.IntersectsAABB(query, 0)) boxExpected.insert(e.get());
      if (box.IntersectsRay(p0, p1)) rayMust.insert(e.get());
      if (c <= 3 && e->Culled(open.get()) == 0) visibleExpected.insert(e.get());
    }
    ASSERT_EQ(InBox(*world->octree, query), boxExpected);
    ASSERT_EQ(Visible(*world->octree, *open), visibleExpected);
    EntitySet onRay = OnRay(*world->octree, p0, p1);
    // The ray walk may offer more than the boxes it meets, but never an unplaced or hidden entity.
    for (TEntity* e : rayMust) ASSERT_TRUE(onRay.count(e));
    for (TEntity* e : onRay) ASSERT_TRUE(e->octreenode && e->_hidden == 0);
    // With a frustum: whatever is offered passes the cull test, and every entity whose
    // box lies wholly in view and passes it is offered.
    EntitySet inView = Visible(*world->octree, *camera);
    for (const Ref<TestEntity>& e : live) {
      if (!e->octreenode || e->octreeviewclass > 3) continue;
      bool passes = e->Culled(camera.get()) == 0;
      if (inView.count(e.get())) {
        ASSERT_TRUE(passes);
      }
      if (passes && query.Contains(e->recursiveaabb->Value())) {
        ASSERT_TRUE(inView.count(e.get()));
      }
    }
    ++checks;
  };

  while (operations < 10000) {
    int op = static_cast<int>(pick(100));
    // Fewer than 50 live entities forces a create. Otherwise the split is 30% create (3% of them
    // up to 200 units), 30% move, 10% hide or show, 8% parent, 7% unparent and 15% free.
    if (live.size() < 50 || op < 30) {
      Vec3f p = randomPoint();
      Ref<TestEntity> e = MakeBox(p, uniform(0.1f, op < 3 ? 200.0f : 20.0f));
      e->SetViewDistance(static_cast<int>(pick(5)), 0);
      live.push_back(e);
    } else if (op < 60) {
      Vec3f p = randomPoint();
      live[pick(live.size())]->SetPositionf(p.x, p.y, p.z, 1);
    } else if (op < 70) {
      TestEntity& e = *live[pick(live.size())];
      if (e._hidden)
        e.Show();
      else
        e.Hide();
    } else if (op < 78) {
      TestEntity& child = *live[pick(live.size())];
      TestEntity& parent = *live[pick(live.size())];
      bool cycle = false;
      // Walks up from the would-be parent. Meeting the child there means the attachment would
      // close a loop, so it is skipped.
      for (TEntity* a = &parent; a; a = a->parent.get()) cycle = cycle || a == &child;
      if (!cycle) child.SetParent(&parent, 1);
    } else if (op < 85) {
      live[pick(live.size())]->SetParent(nullptr, 1);
    } else {
      size_t n = pick(live.size());
      live[n]->Free();
      // The whole subtree went with it.
      live.erase(std::remove_if(live.begin(), live.end(), [](const Ref<TestEntity>& e) { return e->valid == 0; }),
                 live.end());
    }
    ++operations;
    // A failed ASSERT inside the lambda returns only from the lambda, so HasFatalFailure stops the
    // run after the first bad check.
    if (operations % 100 == 0) {
      check();
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(checks, 100);
  // The run reached the leaves, hid entities and built hierarchies along the way.
  EXPECT_EQ(deepest, world->octree->iterations - 1);
  EXPECT_GT(hiddenSeen, 0);
  EXPECT_GT(childrenSeen, 0);
}

}  // namespace
}  // namespace gh::test

// Keys, named objects, re-parenting and children; the recursive properties, targets,
// callbacks and moving an entity between worlds.
#include <unistd.h>

#include <string>
#include <vector>

#include "physics/world_creation.h"
#include "scene/entity_commands.h"
#include "scene/octree.h"
#include "scene/subtree_walk.h"
#include "support/allocation_tally.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using EntityHierarchy = SceneTest;

TEST_F(EntityHierarchy, KeysAreCaseFoldedAndEmptyValuesRemoveThem) {
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetKey("Name", "Door");
  EXPECT_EQ(e->GetKey("NAME", "x"), "Door");
  e->SetKey("name", "");
  EXPECT_EQ(e->GetKey("name", "fallback"), "fallback");
  EXPECT_EQ(e->keys.count("name"), 0u);

  EXPECT_EQ(e->GetObject("thing", e.get()), e.get());  // no map yet
  EXPECT_FALSE(e->objects);
  Ref<TPivot> other = CreatePivot(nullptr);
  e->SetObject("Thing", other.get());
  EXPECT_EQ(e->GetObject("THING", nullptr), other.get());
  e->SetObject("thing", nullptr);
  EXPECT_EQ(e->GetObject("thing", nullptr), nullptr);

  // Copying keys keeps the target's own class key.
  Ref<TestEntity> mesh = MakeBox({0, 0, 0});
  mesh->SetKey("class", "Mesh");
  mesh->SetKey("door", "Front");
  CopyEntityKeys(mesh.get(), e.get());
  EXPECT_EQ(e->GetKey("class", ""), "Pivot");
  EXPECT_EQ(e->GetKey("door", ""), "Front");
}

// A kind's own class key is answered without a node of the key map; the key still acts
// as any other: replaced, cleared, set back, copied.
TEST_F(EntityHierarchy, TheClassKeyActsAsAnyKeyWithoutANodeOfItsOwn) {
  Ref<TPivot> e = CreatePivot(nullptr);
  EXPECT_EQ(e->GetKey("Class", ""), "Pivot");
  EXPECT_TRUE(e->keys.empty());
  struct Step {
    const char* set;  // the value SetKey("class", ...) is given
    const char* read;
    size_t nodes;  // nodes of the key map afterwards
  };
  for (const Step& step : std::vector<Step>{
           {"Door", "Door", 1}, {"Pivot", "Pivot", 0}, {"", "none", 0}, {"Pivot", "Pivot", 1}, {"", "none", 0}}) {
    SCOPED_TRACE(step.set);
    e->SetKey("CLASS", step.set);
    EXPECT_EQ(e->GetKey("class", "none"), step.read);
    EXPECT_EQ(e->keys.size(), step.nodes);
  }

  // A copy takes the source's class as it stands; CopyEntityKeys leaves the target's.
  Ref<TPivot> plain = CreatePivot(nullptr);
  Ref<TEntity> copy = plain->Copy(0);
  EXPECT_EQ(copy->GetKey("class", ""), "Pivot");
  plain->SetKey("class", "Door");
  EXPECT_EQ(plain->Copy(0)->GetKey("class", ""), "Door");
  Ref<TPivot> cleared = CreatePivot(nullptr);
  cleared->SetKey("class", "");
  EXPECT_EQ(cleared->Copy(0)->GetKey("class", "none"), "none");
  CopyEntityKeys(plain.get(), copy.get());
  EXPECT_EQ(copy->GetKey("class", ""), "Pivot");
  EXPECT_TRUE(copy->keys.empty());
}

// Entities without children hold no children list, nor a colour until one is set; what
// reads them sees none and white, and a script that reads the fields gets both made.
TEST_F(EntityHierarchy, ChildrenListAndColourAreMadeOnNeed) {
  Ref<TPivot> e = CreatePivot(nullptr);
  EXPECT_FALSE(e->kids);
  EXPECT_FALSE(e->color);
  EXPECT_EQ(e->CountChildren(), 0);
  EXPECT_THROW(e->GetChild(1), ScriptError);
  EXPECT_EQ(e->FindChild("none"), nullptr);
  e->SetShadowMode(0, 1);  // a recursive property over no children
  EXPECT_EQ(e->ColorValue(), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(GetEntityColor(e.get())->Value(), (Vec4f{1, 1, 1, 1}));
  EXPECT_FALSE(e->Copy(1)->color);

  Ref<TPivot> kid = CreatePivot(e.get());
  ASSERT_TRUE(e->kids);
  EXPECT_EQ(e->GetChild(1), kid.get());
  Ref<TEntity> copy = e->Copy(1);
  EXPECT_EQ(copy->CountChildren(), 1);

  Ref<TPivot> read = CreatePivot(nullptr);
  read->FieldsRead();
  ASSERT_TRUE(read->kids);
  ASSERT_TRUE(read->color);
  EXPECT_EQ(read->color->Value(), (Vec4f{1, 1, 1, 1}));
  Ref<TList> held = read->kids;  // a list a script holds gains the children
  Ref<TPivot> later = CreatePivot(read.get());
  EXPECT_EQ(held->Count(), 1);
}

TEST_F(EntityHierarchy, ReparentingKeepsTheWorldPoseOrTheLocalValues) {
  Ref<TPivot> parent = CreatePivot(nullptr);
  parent->SetPositionf(5, 1, -2, 0);
  parent->SetRotationf(20, 70, -10, 0);
  parent->SetScalef(2, 2, 2);
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetPositionf(1, 2, 3, 0);
  e->SetRotationf(0, 45, 0, 0);
  Mat4f before = e->Matrix();

  e->SetParent(parent.get(), 1);
  ExpectMatNear(e->Matrix(), before, 1e-5f);
  EXPECT_EQ(parent->GetChild(1), e.get());
  e->SetParent(nullptr, 1);
  ExpectMatNear(e->Matrix(), before, 1e-5f);
  ExpectNear(e->position->Value(), {1, 2, 3});  // the world values became the local ones
  EXPECT_EQ(world->octreeupdatelist->Last(), e.get());

  e->SetParent(parent.get(), 0);
  ExpectNear(e->position->Value(), {1, 2, 3});  // local values kept: the entity jumps
  ExpectMatNear(e->Matrix(), parent->Matrix().Times(before), 1e-4f);
  EXPECT_FALSE(e->octreenodeupdatelink);  // children leave the octree queue
}

TEST_F(EntityHierarchy, CyclesAreRefusedAndChangeNothing) {
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(a.get());
  Ref<TPivot> c = CreatePivot(b.get());
  for (TEntity* newParent : {static_cast<TEntity*>(a.get()), static_cast<TEntity*>(c.get())}) {
    EXPECT_THROW(a->SetParent(newParent, 1), ScriptError);
    EXPECT_FALSE(a->parent);
    EXPECT_EQ(b->parent.get(), a.get());
    EXPECT_EQ(a->CountChildren(), 1);
  }
}

// A chain of pivots, each the child of the one before, far deeper than a call stack
// could follow: building, moving, hiding, copying and freeing it walk the hierarchy
// without recursion, in time linear in its depth. The alarm ends a run gone quadratic.
TEST_F(EntityHierarchy, AChainDeeperThanAnyStackIsBuiltMovedCopiedAndFreed) {
  constexpr int kDepth = 200000;
  alarm(120);
  const int entitiesBefore = world->entities->Count();
  Ref<TPivot> root = CreatePivot(nullptr);
  TEntity* leaf = root.get();
  for (int i = 1; i < kDepth; ++i) {
    leaf = CreatePivot(leaf).get();
    leaf->SetPositionf(0, 1, 0, 0);
  }
  Ref<TEntity> keepLeaf(leaf);
  root->SetPositionf(1, 2, 3, 1);
  ExpectNear(leaf->WorldPosition(), {1, 2 + float(kDepth - 1), 3});

  root->Hide();
  EXPECT_EQ(leaf->Hidden(), 1);
  root->Show();
  EXPECT_EQ(leaf->Hidden(), 0);
  world->UpdateOctree();  // the chain's recursive box, gathered up from the leaf

  Ref<TEntity> copy = root->Copy(1);
  ASSERT_TRUE(copy);
  TEntity* copyLeaf = copy.get();
  int depth = 1;
  for (; copyLeaf->CountChildren() == 1; ++depth) copyLeaf = copyLeaf->GetChild(1);
  EXPECT_EQ(depth, kDepth);
  ExpectNear(copyLeaf->WorldPosition(), leaf->WorldPosition());
  copy->SetPositionf(0, 0, 0, 1);
  ExpectNear(copyLeaf->WorldPosition(), {0, float(kDepth - 1), 0});
  ExpectNear(leaf->WorldPosition(), {1, 2 + float(kDepth - 1), 3});

  root->Free();
  EXPECT_TRUE(keepLeaf->IsFreed());
  EXPECT_EQ(world->entities->Count(), entitiesBefore + kDepth);
  Ref<TEntity> keepCopyLeaf(copyLeaf);
  world->Clear();  // newest first: the copy is freed from its leaf up
  EXPECT_TRUE(keepCopyLeaf->IsFreed() && copy->IsFreed());
  alarm(0);
}

// What copying a chain of pivots costs, counted rather than timed: the matrices composed
// on the way (each copy's matrix callback) and what was allocated (this binary's
// operator new counts, see out_of_memory_test.cpp).
struct ChainCopyCost {
  int composed = 0;
  AllocationTally allocated;
};

int composedMatrices = 0;

ChainCopyCost CopyChain(int depth) {
  Ref<TPivot> root = CreatePivot(nullptr);
  TEntity* leaf = root.get();
  for (int i = 1; i < depth; ++i) leaf = CreatePivot(leaf).get();
  ForEachInSubtree(root.get(),
                   [](TEntity* e) { e->UpdateMatrixCallback = [](TEntity*) { return ++composedMatrices; }; });
  composedMatrices = 0;
  Ref<TEntity> copy;
  ChainCopyCost cost;
  cost.allocated = TallyAllocations([&] { copy = root->Copy(1); });
  cost.composed = composedMatrices;
  copy->Free();
  root->Free();
  GCCollect();
  return cost;
}

// A copy four times as deep costs four times as much: a copy that attached finished
// subtrees would compose each again for every level above it, one that kept something
// per level for every level below would allocate with the square of the depth.
TEST_F(EntityHierarchy, CopyingAChainCostsTheSameAtEveryDepth) {
  constexpr int kDepth = 1000;
  const ChainCopyCost shallow = CopyChain(kDepth);
  const ChainCopyCost deep = CopyChain(4 * kDepth);
  ASSERT_GT(shallow.allocated.count, kDepth) << "operator new counts nothing in this binary";
  EXPECT_GE(shallow.composed, kDepth - 1);
  EXPECT_LE(deep.composed, 4 * shallow.composed + 4);
  EXPECT_LT(double(deep.allocated.count), 4.2 * double(shallow.allocated.count));
  EXPECT_LT(double(deep.allocated.bytes), 4.2 * double(shallow.allocated.bytes));
}

// Hidden keeps what it found for the ancestors; every change above must reach it.
TEST_F(EntityHierarchy, HiddenFollowsEveryChangeAbove) {
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(a.get());
  Ref<TPivot> c = CreatePivot(b.get());
  Ref<TPivot> shown = CreatePivot(nullptr);
  Ref<TPivot> hidden = CreatePivot(nullptr);
  hidden->Hide();
  EXPECT_EQ(c->Hidden(), 0);
  a->Hide();
  EXPECT_EQ(c->Hidden(), 1);
  c->SetParent(shown.get(), 0);  // a leaf moves out from under a hidden ancestor
  EXPECT_EQ(c->Hidden(), 0);
  c->SetParent(b.get(), 0);
  EXPECT_EQ(c->Hidden(), 1);
  a->Show();
  EXPECT_EQ(c->Hidden(), 0);
  b->SetParent(hidden.get(), 0);  // a subtree moves under a hidden entity
  EXPECT_EQ(c->Hidden(), 1);
  b->SetParent(shown.get(), 0);
  EXPECT_EQ(c->Hidden(), 0);
}

TEST_F(EntityHierarchy, AttachingSomethingRenderableQueuesTheRootOnce) {
  Ref<TPivot> pivot = CreatePivot(nullptr);
  world->UpdateOctree();
  EXPECT_EQ(pivot->CountRenderableEntities(), 0);
  EXPECT_FALSE(pivot->octreenode);  // nothing to draw: not placed

  Ref<TestEntity> mesh = MakeBox({0, 0, 0});
  world->UpdateOctree();
  mesh->SetParent(pivot.get(), 0);
  EXPECT_EQ(pivot->CountRenderableEntities(), 1);
  EXPECT_EQ(world->octreeupdatelist->Count(), 1);
  EXPECT_EQ(world->octreeupdatelist->First(), pivot.get());
  EXPECT_FALSE(mesh->octreenode);  // the child left the tree
  world->UpdateOctree();
  EXPECT_TRUE(pivot->octreenode);
}

// Each level keeps only whether its subtree draws anything; a change stops at the first
// ancestor whose answer holds, so the answers below a second drawn entity must stay right.
TEST_F(EntityHierarchy, ADeepChainKnowsWhichSubtreesDrawSomething) {
  std::vector<Ref<TPivot>> chain{CreatePivot(nullptr)};
  for (int i = 1; i < 200; ++i) chain.push_back(CreatePivot(chain.back().get()));
  Ref<TestEntity> low = MakeBox({0, 0, 0}), high = MakeBox({0, 0, 0});
  auto drawing = [&] {
    int n = 0;
    for (const Ref<TPivot>& p : chain) n += p->HasRenderables() ? 1 : 0;
    return n;
  };
  low->SetParent(chain[199].get(), 0);
  high->SetParent(chain[50].get(), 0);
  EXPECT_EQ(drawing(), 200);
  EXPECT_EQ(chain[0]->CountRenderableEntities(), 2);
  EXPECT_EQ(chain[51]->CountRenderableEntities(), 1);

  low->SetParent(nullptr, 0);  // the levels up to the one holding high stop drawing
  EXPECT_EQ(drawing(), 51);
  EXPECT_FALSE(chain[51]->HasRenderables());
  EXPECT_EQ(chain[0]->CountRenderableEntities(), 1);

  low->SetParent(chain[120].get(), 0);
  high->Free();
  EXPECT_EQ(drawing(), 121);
  EXPECT_EQ(chain[0]->CountRenderableEntities(), 1);
  chain[100]->SetParent(nullptr, 0);  // the part holding low leaves the chain
  EXPECT_EQ(drawing(), 21);
  EXPECT_FALSE(chain[0]->HasRenderables());
  EXPECT_EQ(chain[100]->CountRenderableEntities(), 1);
}

TEST_F(EntityHierarchy, ChildrenAreFoundCountedAndIndexedFromOne) {
  Ref<TPivot> root = CreatePivot(nullptr);
  Ref<TPivot> a = CreatePivot(root.get());
  Ref<TPivot> b = CreatePivot(root.get());
  Ref<TPivot> deep = CreatePivot(a.get());
  root->SetKey("name", "root");
  deep->SetKey("name", "wheel");
  b->SetKey("name", "wheel");
  EXPECT_EQ(root->FindChild("root"), root.get());
  EXPECT_EQ(root->FindChild("wheel"), deep.get());  // depth first
  EXPECT_EQ(root->FindChild("Wheel"), nullptr);     // values compare exactly
  EXPECT_EQ(root->CountChildren(), 2);
  EXPECT_EQ(root->GetChild(1), a.get());
  EXPECT_EQ(root->GetChild(2), b.get());
  for (int bad : {0, 3, -1}) {
    try {
      root->GetChild(bad);
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.Message(), "List index out of range");
    }
  }
}

TEST_F(EntityHierarchy, RecursiveSettersReachEveryDescendant) {
  Ref<TPivot> root = CreatePivot(nullptr);
  Ref<TPivot> a = CreatePivot(root.get());
  Ref<TPivot> b = CreatePivot(a.get());
  root->SetColorf(1, 0, 0, 0.5f, 1);
  root->SetShadowMode(0, 1);
  root->SetCollisionType(7, 1);
  root->SetShadowRange(12, 1);
  root->SetOrder(3, 1);
  root->SetOcclusionMode(1, 1);
  for (TEntity* e :
       {static_cast<TEntity*>(root.get()), static_cast<TEntity*>(a.get()), static_cast<TEntity*>(b.get())}) {
    EXPECT_EQ(e->color->Value(), (Vec4f{1, 0, 0, 0.5f}));
    EXPECT_EQ(e->castshadows, 0);
    EXPECT_EQ(e->collisiontype, 7.0f);
    EXPECT_EQ(e->shadowdistance, 12.0f);
    EXPECT_EQ(e->order, 3);
    EXPECT_EQ(e->queriesenabled, 1);
  }
  a->SetColorf(0, 1, 0, 1, 0);
  EXPECT_EQ(b->color->Value(), (Vec4f{1, 0, 0, 0.5f}));
  // The command takes all four components.
  Ref<TVec4> c = New<TVec4>(Vec4f{0.1f, 0.2f, 0.3f, 0.4f});
  EntityColor(b.get(), c.get());
  EXPECT_EQ(b->color->Value(), (Vec4f{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(EntityHierarchy, ViewDistanceChangesRefileTheEntity) {
  Ref<TestEntity> e = MakeBox({0, 0, 0});
  world->UpdateOctree();
  TOctreeNode* node = e->octreenode.get();
  ASSERT_TRUE(node);
  e->SetViewDistance(1, 0);  // the current class: nothing moves
  EXPECT_EQ(e->octreenode.get(), node);
  EXPECT_FALSE(e->octreenodeupdatelink);

  e->SetViewDistance(3, 0);
  EXPECT_FALSE(e->octreenode);
  EXPECT_EQ(node->countentities[1], 0);
  EXPECT_TRUE(e->octreenodeupdatelink);
  world->UpdateOctree();
  EXPECT_EQ(e->octreenode->countentities[3], 1);

  // Out of range classes are stored as given and filed clamped.
  e->SetViewDistance(9, 0);
  world->UpdateOctree();
  EXPECT_EQ(e->viewdistance, 9);
  EXPECT_EQ(e->octreenode->countentities[4], 1);
  e->SetViewDistance(-3, 0);
  world->UpdateOctree();
  EXPECT_EQ(e->octreenode->countentities[0], 1);
  EXPECT_EQ(world->octree->totalentities, 1);
}

TEST_F(EntityHierarchy, TargetSlotsAreLinkedBothWays) {
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(nullptr);
  Ref<TPivot> c = CreatePivot(nullptr);
  a->SetTarget(nullptr, 3);
  EXPECT_EQ(a->targets, nullptr);  // no table made
  a->SetTarget(b.get(), 0);
  a->SetTarget(c.get(), 0);
  EXPECT_EQ(a->GetTarget(0), c.get());
  EXPECT_EQ(b->targetingentities->Count(), 0);
  EXPECT_EQ(c->targetingentities->Count(), 1);
  // Indices outside the sixteen slots do nothing.
  for (int bad : {-1, 16, 1000}) {
    a->SetTarget(b.get(), bad);
    EXPECT_EQ(a->GetTarget(bad), nullptr);
    a->ClearTarget(bad);
  }
  EXPECT_EQ(b->targetingentities->Count(), 0);

  a->SetTarget(b.get(), 5);
  b->Free();
  EXPECT_EQ(a->GetTarget(5), nullptr);
  EXPECT_EQ(a->GetTarget(0), c.get());
  a->Free();
  EXPECT_EQ(c->targetingentities->Count(), 0);
}

TEST_F(EntityHierarchy, UpdateCallbacksJoinTheFrontOfTheirWorldLists) {
  auto f = [](TEntity*) { return 0; };
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(nullptr);
  for (int id : {kUpdateCallback, kUpdatePhysicsCallback}) {
    SCOPED_TRACE(id);
    TList& list = *(id == kUpdateCallback ? world->updateentities : world->updatephysicsentities);
    a->SetCallback(AsEntityCallback(+f), id);
    b->SetCallback(AsEntityCallback(+f), id);
    a->SetCallback(AsEntityCallback(+f), id);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), a.get());
    a->SetCallback(nullptr, id);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.First(), b.get());
  }
  // An id without a callback of its own changes nothing.
  a->SetCallback(AsEntityCallback(+f), 4);
  EXPECT_EQ(world->updateentities->Count(), 1);
  EXPECT_FALSE(a->FreeCallback);
}

TEST_F(EntityHierarchy, CopiesKeepOrderLocalTransformsAndListMembership) {
  auto f = [](TEntity*) { return 0; };
  Ref<TPivot> root = CreatePivot(nullptr);
  root->SetKey("name", "root");
  Ref<TPivot> a = CreatePivot(root.get());
  a->SetPositionf(1, 2, 3, 0);
  Ref<TPivot> b = CreatePivot(root.get());
  b->SetRotationf(0, 30, 0, 0);
  root->SetCallback(AsEntityCallback(+f), kUpdateCallback);
  root->DrawEachCallback = [](TEntity*, CullCamera*) { return 0; };

  Ref<TEntity> copy = root->Copy(1);
  EXPECT_EQ(copy->GetClass(), kClassPivot);
  EXPECT_EQ(copy->GetKey("name", ""), "root");
  ASSERT_EQ(copy->CountChildren(), 2);
  ExpectNear((copy->GetChild(1)->position)->Value(), {1, 2, 3});
  ExpectNear((copy->GetChild(2)->rotation)->Value(), {0, 30, 0});
  EXPECT_EQ(world->updateentities->First(), copy.get());
  EXPECT_FALSE(copy->DrawEachCallback);
}

TEST_F(EntityHierarchy, MovingToAnotherWorldMovesTheEntitysOwnMemberships) {
  auto f = [](TEntity*) { return 0; };
  Ref<TestEntity> e = MakeBox({0, 0, 0});
  e->SetCallback(AsEntityCallback(+f), kUpdateCallback);
  world->UpdateOctree();
  ASSERT_TRUE(e->octreenode);
  Ref<TWorld> first = world;
  Ref<TWorld> other = CreateWorld();
  e->SetWorld(other.get());
  EXPECT_FALSE(first->entities->Contains(e.get()));
  EXPECT_EQ(other->entities->First(), e.get());
  EXPECT_EQ(first->updateentities->Count(), 0);
  EXPECT_EQ(other->updateentities->First(), e.get());
  EXPECT_EQ(first->octree->totalentities, 0);
  EXPECT_EQ(e->group.get(), other->root.get());
  other->UpdateOctree();
  EXPECT_EQ(other->octree->totalentities, 1);
  other->Clear();
}

}  // namespace
}  // namespace gh::test

// The entity core: construction in the current world, the world-matrix chain, boxes and
// their invalidation, hiding, sound sources, messages and Free.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/app_time.h"
#include "math/matrix.h"
#include "scene/entity_message.h"
#include "scene/octree.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using EntityCore = SceneTest;

// Set only while the test that installs TraceMatrix runs, and reset to null at its end.
std::vector<std::string>* gTrace = nullptr;

// Records the entity's name and its first child's world x at the moment the callback runs, or 0
// with no children. This shows whether the children were recomposed before or after the callback.
int TraceMatrix(TEntity* e) {
  gTrace->push_back("matrix " + e->GetKey("name", "?") + " child at " +
                    std::to_string(e->CountChildren() ? static_cast<TEntity*>(e->GetChild(1))->WorldPosition().x
                                                      : 0.0f));
  return 0;
}

// first is made so that e is not the only entity. The checks below then show that the newest
// entity goes to the front of the entity list and the back of the octree update queue.
TEST_F(EntityCore, ANewEntityHasTheDefaultsAndJoinsItsWorldsLists) {
  Ref<TPivot> first = CreatePivot(nullptr);
  Ref<TPivot> e = CreatePivot(nullptr);
  EXPECT_EQ(e->viewdistance, 1);
  EXPECT_EQ(e->castshadows, 1);
  EXPECT_EQ(e->ColorValue(), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(e->scale->Value(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(e->Matrix(), Mat4f::Identity());
  EXPECT_EQ(e->groupindex, -1);
  EXPECT_EQ(e->rendercallbackticks, -64534);
  EXPECT_EQ(e->GetClass(), kClassPivot);
  EXPECT_EQ(e->GetKey("class", ""), "Pivot");
  EXPECT_FALSE(e->group);
  EXPECT_EQ(world->entities->First(), e.get());
  EXPECT_EQ(world->octreeupdatelist->Last(), e.get());
  EXPECT_EQ(e->world.get(), world.get());
}

// Runs without the fixture so that no world is current. Constructing a pivot must raise with
// exactly this message. FAIL catches the case where construction returns.
TEST(EntityWithoutWorld, IsRefusedWithARuntimeError) {
  currentworld = nullptr;
  try {
    New<TPivot>();
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.Message(), "No current world.");
  }
}

TEST_F(EntityCore, ThreeLevelMatrixEqualsTheProductOfTheLocalTransforms) {
  struct Local {
    Vec3f p, r, s;
  };
  const Local locals[3] = {{{1, 2, 3}, {10, 20, 30}, {2, 2, 2}},
                           {{0, 1, 0}, {0, 90, 0}, {1, 2, 1}},
                           {{3, 0, -1}, {45, -30, 5}, {0.5f, 0.5f, 3}}};
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> b = CreatePivot(a.get());
  Ref<TPivot> c = CreatePivot(b.get());
  TEntity* chain[3] = {a.get(), b.get(), c.get()};
  Mat4f expected = Mat4f::Identity();
  // Each level multiplies its own translation, rotation and scale onto the product of the levels
  // above, so expected runs from the root down to c.
  for (int n = 0; n < 3; ++n) {
    const Local& l = locals[n];
    chain[n]->SetPositionf(l.p.x, l.p.y, l.p.z, 0);
    chain[n]->SetRotationf(l.r.x, l.r.y, l.r.z, 0);
    chain[n]->SetScalef(l.s.x, l.s.y, l.s.z);
    // Scale first, then roll, pitch, yaw, then translation.
    expected = expected.Times(
        Mat4f::FromTranslation(l.p).Times(Mat4f::FromYawPitchRoll(l.r.y, l.r.x, l.r.z)).Times(Mat4f::FromScale(l.s)));
  }
  ExpectMatNear(c->Matrix(), expected);
  // Setting the root again recomposes the whole chain.
  a->SetPositionf(-4, 0, 0, 0);
  // The root goes from (1, 2, 3) to (-4, 0, 0), a world shift of (-5, -2, -3). The root's
  // translation is the leftmost factor, so multiplying that shift in from the left gives the new
  // chain.
  Mat4f moved = Mat4f::FromTranslation({-5, -2, -3}).Times(expected);
  ExpectMatNear(c->Matrix(), moved);
}

TEST_F(EntityCore, UpdateMatrixRecomposesChildrenFirstAndSetMatrixAfterwards) {
  std::vector<std::string> trace;
  gTrace = &trace;
  Ref<TPivot> parent = CreatePivot(nullptr);
  Ref<TPivot> child = CreatePivot(parent.get());
  parent->SetKey("name", "parent");
  child->SetPositionf(1, 0, 0, 0);
  parent->SetCallback(AsEntityCallback(&TraceMatrix), kUpdateMatrixCallback);

  // The child at local x 1 under a parent at x 10 is at 11 inside the callback, so the children
  // were recomposed before the parent's callback ran.
  parent->SetPositionf(10, 0, 0, 0);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "matrix parent child at 11.000000");  // the child moved already

  trace.clear();
  Ref<TMat4> m = New<TMat4>();
  m->Set(Mat4f::FromTranslation({20, 0, 0}));
  // With SetMatrix the callback still sees the child at 11. The child reaches 20 + 1 = 21 only
  // after the callback.
  parent->SetMatrix(m.get());
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "matrix parent child at 11.000000");  // the child follows afterwards
  EXPECT_FLOAT_EQ(child->WorldPosition().x, 21);
  gTrace = nullptr;
}

// The parent sits at (0, 5, 0) with yaw 90. The world translation (1, 5, 0) is (1, 0, 0) relative
// to the parent, and the child's yaw of -90 cancels the parent's. The uniform scale 3 passes
// through unchanged.
TEST_F(EntityCore, SetMatrixDerivesTheLocalValuesInTheParentsSpace) {
  Ref<TPivot> parent = CreatePivot(nullptr);
  parent->SetPositionf(0, 5, 0, 0);
  parent->SetRotationf(0, 90, 0, 0);
  Ref<TPivot> child = CreatePivot(parent.get());
  Mat4f world = Mat4f::FromTranslation({1, 5, 0}).Times(Mat4f::FromScale({3, 3, 3}));
  Ref<TMat4> m = New<TMat4>();
  m->Set(world);
  child->SetMatrix(m.get());
  // Yaw 90 carries +x onto +z, so world +x is the parent's -z.
  ExpectNear(child->position->Value(), {0, 0, -1});
  ExpectNear(child->rotation->Value(), {0, -90, 0});
  ExpectNear(child->scale->Value(), {3, 3, 3});
  // The local values derived by SetMatrix leave this flag cleared.
  EXPECT_EQ(child->localOrientationChanged, 0);
}

TEST_F(EntityCore, BoxesFollowTheMatrixAndInvalidationClimbsToTheRoot) {
  Ref<TPivot> pivot = CreatePivot(nullptr);
  pivot->SetPositionf(1, 2, 3, 0);
  // No local box: a zero-size box at the position.
  AABBf b = pivot->aabb->Value();
  EXPECT_EQ(b.MinExtent(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(b.MaxExtent(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(b.radius, 0);

  // The numbers below fit a box that reaches 1 from its centre. Scaled by 2 in x at the pivot's
  // (1, 2, 3), it spans -1..3, 1..3 and 2..4.
  Ref<TestEntity> mesh = MakeBox({0, 0, 0}, 1);
  mesh->SetParent(pivot.get(), 0);
  mesh->SetScalef(2, 1, 1);
  world->UpdateOctree();
  EXPECT_EQ(pivot->recursiveaabbinvalidated, 0);
  EXPECT_EQ(pivot->recursiveaabb->Value().MinExtent(), (Vec3f{-1, 1, 2}));
  EXPECT_EQ(pivot->recursiveaabb->Value().MaxExtent(), (Vec3f{3, 3, 4}));
  // UpdateOctree empties the queue it works through.
  EXPECT_EQ(world->octreeupdatelist->Count(), 0);

  // A change below marks every stale box up to the root, which is queued once.
  mesh->SetPositionf(1, 0, 0, 0);
  EXPECT_EQ(mesh->recursiveaabbinvalidated, 1);
  EXPECT_EQ(pivot->recursiveaabbinvalidated, 1);
  EXPECT_EQ(world->octreeupdatelist->Count(), 1);
  EXPECT_EQ(world->octreeupdatelist->First(), pivot.get());
  world->UpdateOctree();
  // The mesh moves to local x 1, so its centre is at world x 2. With its x extent of ±2, the box
  // now ends at 4.
  EXPECT_EQ(pivot->recursiveaabb->Value().MaxExtent(), (Vec3f{4, 3, 4}));
  EXPECT_EQ(pivot->octreenode->Cube().Contains(pivot->recursiveaabb->Value()), true);
}

// An entity watches its recursive box until it goes; a box that a second entity takes
// over (a script's write) is watched by neither from then on, and outlives both.
TEST_F(EntityCore, ARecursiveBoxIsWatchedByItsOneOwnerOnly) {
  Ref<TPivot> alone = CreatePivot(nullptr);
  Ref<TAABB> aloneBox = alone->recursiveaabb;
  // The box's watcher is the entity itself, seen through its BoxWatcher base.
  EXPECT_EQ(aloneBox->watcher, static_cast<BoxWatcher*>(alone.get()));
  alone->Free();
  alone = nullptr;
  GCCollect();
  // Free followed by collection leaves the box unwatched, while the test's Ref keeps the box
  // alive.
  EXPECT_EQ(aloneBox->watcher, nullptr);

  Ref<TPivot> first = CreatePivot(nullptr);
  Ref<TPivot> second = CreatePivot(nullptr);
  Ref<TAABB> shared = first->recursiveaabb;
  Ref<TAABB> dropped = second->recursiveaabb;
  // Putting first's box into second and calling FieldsWritten acts as a script's write. The box
  // becomes shared and second's old box loses its watcher.
  second->recursiveaabb = shared;
  second->FieldsWritten();
  EXPECT_EQ(shared->watcher, TAABB::kSharedWatch);
  EXPECT_EQ(dropped->watcher, nullptr);
  first->Free();
  second->Free();
  first = second = nullptr;
  GCCollect();
  // The shared mark stays after both owners are freed and collected, so the Set below reaches no
  // entity.
  EXPECT_EQ(shared->watcher, TAABB::kSharedWatch);
  shared->Set(AABBf{});  // tells no freed entity (the sanitizer build would see it)
}

TEST_F(EntityCore, HiddenFollowsAncestorsAndShowClearsOnlyTheOwnFlag) {
  Ref<TPivot> grand = CreatePivot(nullptr);
  Ref<TPivot> parent = CreatePivot(grand.get());
  Ref<TestEntity> child = MakeBox({0, 0, 0});
  child->SetParent(parent.get(), 0);
  world->UpdateOctree();
  ASSERT_TRUE(grand->octreenode);

  grand->Hide();
  // Hiding the root takes it out of its octree node.
  EXPECT_FALSE(grand->octreenode);
  child->Hide();
  EXPECT_EQ(child->_hidden, 1);
  child->Show();
  EXPECT_EQ(child->_hidden, 0);
  EXPECT_EQ(child->Hidden(), 1);  // the ancestor is still hidden
  grand->Show();
  EXPECT_EQ(child->Hidden(), 0);
  // Show queues the root again at the back of the octree update list, so it can be placed once
  // more.
  EXPECT_EQ(world->octreeupdatelist->Last(), grand.get());
}

// Hiding the root calls the hide callback on every entity below it, even on b, which was already
// hidden. Show skips b because b's own flag is still set, which gives the order in the expected
// list.
TEST_F(EntityCore, HideCallbacksReachEveryChildShowOnlyTheVisibleOnes) {
  // The lambdas must capture nothing to become function pointers, so they share this static
  // vector.
  static std::vector<std::string> calls;
  calls.clear();
  auto hide = [](TEntity* e) {
    calls.push_back("hide " + e->GetKey("name", ""));
    return 0;
  };
  auto show = [](TEntity* e) {
    calls.push_back("show " + e->GetKey("name", ""));
    return 0;
  };
  Ref<TPivot> root = CreatePivot(nullptr);
  Ref<TPivot> a = CreatePivot(root.get());
  Ref<TPivot> b = CreatePivot(root.get());
  for (auto [e, name] : {std::pair<TEntity*, const char*>{root.get(), "root"}, {a.get(), "a"}, {b.get(), "b"}}) {
    e->SetKey("name", name);
    e->HideCallback = +hide;
    e->ShowCallback = +show;
  }
  b->Hide();
  root->Hide();
  root->Show();
  EXPECT_EQ(calls, (std::vector<std::string>{"hide b", "hide root", "hide a", "hide b", "show root", "show a"}));
}

// Stands in for a playing source. It keeps the last position it was given, a state that Play sets
// to 1 and Stop sets to 0, and a count of stops.
class FakeSource : public TSource {
  GH_OBJECT(FakeSource, TSource)
public:
  int SetPosition(const float* p) override {
    at = {p[0], p[1], p[2]};
    return 0;
  }
  int Play() override {
    state = 1;
    return 0;
  }
  int Stop() override {
    state = 0;
    ++stops;
    return 0;
  }
  int GetState() override { return state; }
  Vec3f at;
  int state = 0, stops = 0;
};

// Cue hands out a new FakeSource and keeps it in cued so the test can reach it. While fail is set,
// Cue returns null.
class FakeSound : public TSound {
  GH_OBJECT(FakeSound, TSound)
public:
  Ref<TSource> Cue(int) override {
    if (fail) return nullptr;
    Ref<FakeSource> s = New<FakeSource>();
    cued.push_back(s);
    return s;
  }
  std::vector<Ref<FakeSource>> cued;
  bool fail = false;
};

TEST_F(EntityCore, SourcesFollowTheEntityAndArePrunedOnceStopped) {
  Ref<TPivot> e = CreatePivot(nullptr);
  Ref<FakeSound> sound = New<FakeSound>();
  e->EmitSound(sound.get(), 10, 1, 0);
  e->EmitSound(sound.get(), 10, 1, 1);
  ASSERT_EQ(e->sources->Count(), 2);
  // One entity with two sources is listed once on the world's sound list.
  EXPECT_EQ(world->emitsoundlist->Count(), 1);
  e->SetPositionf(4, 5, 6, 0);
  // Moving the entity passes its new position on to its sources.
  EXPECT_EQ(sound->cued[1]->at, (Vec3f{4, 5, 6}));

  // A source whose state reads 0 is dropped by Updatesources. Once none are left, the list, the
  // link and the world's entry go as well.
  sound->cued[0]->state = 0;
  e->Updatesources();
  EXPECT_EQ(e->sources->Count(), 1);
  sound->cued[1]->state = 0;
  e->Updatesources();
  EXPECT_FALSE(e->sources);
  EXPECT_FALSE(e->emitsoundlistlink);
  EXPECT_EQ(world->emitsoundlist->Count(), 0);

  // A sound that gives no source attaches nothing; the next update drops the entity.
  sound->fail = true;
  // EmitSound reports failure when Cue gives no source, yet the entity is still listed until the
  // next Updatesources.
  EXPECT_FALSE(e->EmitSound(sound.get(), 1, 1, 0));
  EXPECT_EQ(world->emitsoundlist->Count(), 1);
  e->Updatesources();
  EXPECT_EQ(world->emitsoundlist->Count(), 0);
}

TEST_F(EntityCore, MessagesAreDeliveredAtOnceOrQueuedWithTheirDueTime) {
  static std::string received;
  received.clear();
  Ref<TPivot> e = CreatePivot(nullptr);
  // With no receive callback set, a message with no delay is neither delivered nor queued.
  e->SendMessage_("nobody listens", nullptr, 0);
  EXPECT_EQ(world->queuedmessages->Count(), 0);
  e->MessageReceiveCallback = [](TEntity*, const std::string& m, Object*) {
    received = m;
    return 0;
  };
  e->SendMessage_("now", nullptr, 0);
  EXPECT_EQ(received, "now");

  // At time 1000, a delay of -5 gives a due time of 995 and a delay of 500 gives 1500. The newest
  // message is at the front of the queue.
  SetAppTime(1000);
  e->SendMessage_("early", nullptr, -5);
  e->SendMessage_("later", nullptr, 500);
  ASSERT_EQ(world->queuedmessages->Count(), 2);
  auto* newest = static_cast<TEntityMessage*>(world->queuedmessages->First());
  EXPECT_EQ(newest->name, "later");
  EXPECT_EQ(newest->time, 1500);
  EXPECT_EQ(static_cast<TEntityMessage*>(world->queuedmessages->Last())->time, 995);

  // A clock set past every range holds the due time at its end, and the message still comes.
  while (world->queuedmessages->Count()) static_cast<TEntityMessage*>(world->queuedmessages->First())->Free();
  received.clear();
  // Both an infinite clock and a NaN clock give the due time INT64_MAX.
  for (float clock : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SetAppTime_(clock);
    e->SendMessage_("at the end", nullptr, 500);
    ASSERT_EQ(world->queuedmessages->Count(), 1);
    EXPECT_EQ(static_cast<TEntityMessage*>(world->queuedmessages->First())->time, INT64_MAX);
    static_cast<TEntityMessage*>(world->queuedmessages->First())->Free();
  }
  // Even at that due time, Update with an infinite clock delivers the message.
  SetAppTime_(std::numeric_limits<float>::infinity());
  e->SendMessage_("at the end", nullptr, 500);
  TEntityMessage::Update(world.get());
  EXPECT_EQ(received, "at the end");
  // Resets the clock so that later tests start from the normal app time.
  ResetAppTimeForTesting();
}

TEST_F(EntityCore, FreeTakesTheSubtreeOutOfEverythingInOrder) {
  static std::vector<std::string> freed;
  freed.clear();
  auto onFree = [](TEntity* e) {
    freed.push_back(e->GetKey("name", ""));
    return 0;
  };
  Ref<TPivot> grand = CreatePivot(nullptr);
  Ref<TPivot> top = CreatePivot(grand.get());
  Ref<TestEntity> a = MakeBox({0, 0, 0});
  Ref<TPivot> b = CreatePivot(top.get());
  Ref<TestEntity> c = MakeBox({5, 0, 0});
  a->SetParent(top.get(), 0);
  c->SetParent(b.get(), 0);
  b->SetParent(top.get(), 0);  // b after a in top's kids
  // Only the two boxes count as renderable. The pivots add nothing.
  EXPECT_EQ(grand->CountRenderableEntities(), 2);
  Ref<TPivot> holder = CreatePivot(nullptr);
  // holder targets c in slot 5, so freeing c must also clear that slot.
  holder->SetTarget(c.get(), 5);
  for (auto [e, name] :
       {std::pair<TEntity*, const char*>{top.get(), "top"}, {a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}}) {
    e->SetKey("name", name);
    e->SetCallback(AsEntityCallback(+onFree), kFreeCallback);
  }
  auto update = [](TEntity*) { return 0; };
  c->SetCallback(AsEntityCallback(+update), kUpdateCallback);
  c->SetCallback(AsEntityCallback(+update), kCollisionCallback);

  top->Free();
  // The free callbacks run depth first: the parent first, then its children in list order.
  EXPECT_EQ(freed, (std::vector<std::string>{"top", "a", "b", "c"}));
  for (TEntity* e : std::vector<TEntity*>{top.get(), a.get(), b.get(), c.get()}) {
    EXPECT_EQ(e->valid, 0);
    EXPECT_FALSE(e->world);
    EXPECT_FALSE(e->parent);
    EXPECT_FALSE(e->FreeCallback);
  }
  EXPECT_EQ(grand->CountRenderableEntities(), 0);
  EXPECT_EQ(grand->CountChildren(), 0);
  EXPECT_EQ(world->entities->Count(), 2);  // grand and holder
  // The update entry leaves the world list, while the callback pointers checked below stay on c.
  EXPECT_EQ(world->updateentities->Count(), 0);
  EXPECT_TRUE(c->UpdateCallback);  // kept, as the update and collision callbacks are
  EXPECT_TRUE(c->CollisionCallback);
  EXPECT_EQ(holder->GetTarget(5), nullptr);
  // Reads stay valid on a freed entity; operations that reach its world are refused.
  EXPECT_EQ(c->GetKey("name", ""), "c");
  // Writing the position and re-parenting in either direction are refused on a freed entity.
  EXPECT_THROW(c->SetPositionf(1, 1, 1, 0), ScriptError);
  EXPECT_THROW(c->SetParent(grand.get(), 0), ScriptError);
  EXPECT_THROW(grand->SetParent(c.get(), 0), ScriptError);
}

// The free callback calls Free on its own entity again. The inner call must not run the callback a
// second time.
TEST_F(EntityCore, AFreeCallbackThatFreesAgainDoesNotRecurse) {
  static int calls = 0;
  calls = 0;
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetCallback(AsEntityCallback(+[](TEntity* self) {
                   ++calls;
                   self->Free();
                   return 0;
                 }),
                 kFreeCallback);
  e->Free();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e->valid, 0);
}

TEST_F(EntityCore, CallbacksMayFreeTheirEntityAndCollect) {
  auto freeAndCollect = [](TEntity* e) {
    e->Free();
    GCCollect();
    return 0;
  };
  // The temporary Ref ends with the statement, so the raw pointer stays alive only through the
  // world.
  TEntity* moved = CreatePivot(nullptr).get();  // only the world holds it
  moved->UpdateMatrixCallback = +freeAndCollect;
  TEntity* hidden = CreatePivot(nullptr).get();
  hidden->HideCallback = +freeAndCollect;
  Ref<TPivot> kid = CreatePivot(hidden);
  // Moving runs the matrix callback, which frees moved. Hiding runs the hide callback, which frees
  // hidden together with kid, so the world's list ends empty.
  moved->SetPositionf(1, 2, 3, 0);
  hidden->Hide();
  EXPECT_EQ(kid->valid, 0);
  EXPECT_EQ(world->entities->Count(), 0);
}

}  // namespace
}  // namespace gh::test

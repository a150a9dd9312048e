// Keyframe animation: sampling, wrapping, blending, the walk over the subtree, copying
// sequences between trees and copying bones.
#include "scene/animation.h"

#include <cmath>
#include <limits>

#include "scene/asset_boundary.h"
#include "scene/bone.h"
#include "scene/pivot.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/boundaries.h"

namespace gh::test {
namespace {

using AnimationTest = SceneTest;

// A sequence of keys at (x(k), 0, 0), turned yaw(k) degrees about y.
Ref<TSequence> Keys(int count, float (*x)(int), float (*yaw)(int)) {
  Ref<TSequence> s = New<TSequence>();
  for (int k = 0; k < count; ++k) {
    const Quatf q = Quatf::FromAngleAxis(yaw(k), {0, 1, 0});
    // A key is seven floats appended in order: the position x, y, z, then the quaternion's x, y,
    // z, w, so eleven keys make 77 floats.
    s->animkeys.insert(s->animkeys.end(), {x(k), 0, 0, q.x, q.y, q.z, q.w});
  }
  return s;
}

// Replaces whatever sequences the entity had with this one and writes its key count into the first
// length slot in place rather than resizing the lengths, so the entity must already hold at least
// one length.
void Give(TEntity* e, Ref<TSequence> s) {
  e->Animation().sequences.assign(1, s);
  e->Animation().sequencelength[0] = static_cast<int>(s->CountKeys());
}

// Reads yaw from the quaternion, which Animate writes, not from the rotation vector, which the
// blend test shows Animate leaves alone.
float Yaw(TEntity* e) { return e->quaternion.ToEuler().y; }

TEST_F(AnimationTest, ElevenKeysInterpolateAndWrap) {
  Ref<TPivot> p = CreatePivot(nullptr);
  Give(p.get(), Keys(
                    11, [](int k) { return float(k); }, [](int k) { return 5.0f * k; }));
  struct Case {
    float frame, x, yaw;
  };
  // Eleven keys span frames 0 to 10 and the pose wraps on a period of 10. Frame 10 gives key 0's x
  // of 0, and 12.5 gives 2.5. Frame -20.5 plus 30 gives 9.5, with yaw 5 x 9.5 = 47.5. Between keys
  // both interpolate, so 2.25 gives x 2.25 and yaw 11.25.
  for (const Case& c : {Case{2.25f, 2.25f, 11.25f}, Case{10, 0, 0}, Case{12.5f, 2.5f, 12.5f}, Case{0, 0, 0},
                        Case{9.75f, 9.75f, 48.75f}, Case{-0.5f, 9.5f, 47.5f}, Case{-20.5f, 9.5f, 47.5f}}) {
    p->Animate(c.frame, 1, 0, 0);
    EXPECT_NEAR(p->position->x, c.x, 1e-4) << c.frame;
    EXPECT_NEAR(Yaw(p.get()), c.yaw, 1e-3) << c.frame;
    EXPECT_NEAR(p->mat->tx, c.x, 1e-4) << "the matrix follows, frame " << c.frame;
  }
  // Frames that are no number pose at frame 0.
  for (float frame :
       {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    // Posing at frame 3 first makes a stale pose visible: only a move back to frame 0 turns x 3
    // into the expected 0.
    p->Animate(3, 1, 0, 0);
    p->Animate(frame, 1, 0, 0);
    EXPECT_EQ(p->position->x, 0) << frame;
  }
}

TEST_F(AnimationTest, OneKeyGivesItsPoseAtEveryFrame) {
  Ref<TPivot> p = CreatePivot(nullptr);
  Give(p.get(), Keys(
                    1, [](int) { return 7.0f; }, [](int) { return 30.0f; }));
  // With a single key there is nothing to interpolate toward, so fractional, negative and huge
  // frames all give x 7 and yaw 30.
  for (float frame : {0.0f, 0.5f, 3.0f, -2.0f, 1e9f}) {
    p->Animate(frame, 1, 0, 0);
    EXPECT_EQ(p->position->x, 7) << frame;
    EXPECT_NEAR(Yaw(p.get()), 30, 1e-3) << frame;
  }
}

TEST_F(AnimationTest, BlendMixesWithTheCurrentPoseAndKeepsTheEulerAngles) {
  Ref<TPivot> p = CreatePivot(nullptr);
  Give(p.get(), Keys(
                    2, [](int) { return 2.0f; }, [](int) { return 90.0f; }));
  // Turning there and back leaves the quaternion at identity, so the blends start from x 0 and yaw
  // 0.
  p->SetRotationf(10, 20, 30, 0);
  p->SetRotationf(0, 0, 0, 0);
  p->rotation->Set(Vec3f{10, 20, 30});  // what GetRotation reports after the poses below
  // The second argument blends from the current pose: halfway from x 0 and yaw 0 toward the key's
  // x 2 and yaw 90 gives x 1 and yaw 45.
  p->Animate(0, 0.5f, 0, 0);
  EXPECT_NEAR(p->position->x, 1, 1e-5);
  EXPECT_NEAR(Yaw(p.get()), 45, 1e-3);
  p->Animate(0, 1, 0, 0);
  EXPECT_NEAR(p->position->x, 2, 1e-6);
  EXPECT_NEAR(Yaw(p.get()), 90, 1e-3);
  p->Animate(0, 3, 0, 0);
  EXPECT_NEAR(p->position->x, 2, 1e-6) << "a blend above 1 gives the key pose";
  EXPECT_EQ(p->GetRotation(0)->Value(), (Vec3f{10, 20, 30}));
  ExpectNear(p->Matrix().I(), Vec3f{0, 0, 1});  // the matrix follows the quaternion
}

TEST_F(AnimationTest, UnusableSequencesLeaveThePoseButStillReachTheChildren) {
  Ref<TPivot> root = CreatePivot(nullptr);
  Ref<TPivot> child = CreatePivot(root.get());
  Give(child.get(), Keys(
                        2, [](int k) { return 3.0f + k; }, [](int) { return 0.0f; }));
  root->SetPositionf(1, 1, 1, 0);
  for (int index : {-1, 1, 5}) {
    // Indices -1, 1 and 5 name no sequence, and the root keeps the position set above.
    root->Animate(0, 1, index, 1);
    EXPECT_EQ(root->position->Value(), (Vec3f{1, 1, 1})) << index;
  }
  root->Animate(0.5f, 1, 0, 1);
  EXPECT_EQ(root->position->Value(), (Vec3f{1, 1, 1}));
  // At frame 0.5 the child's keys 3 and 4 give x 3.5, and its world x adds the unrotated root's 1
  // to make 4.5.
  EXPECT_NEAR(child->position->x, 3.5f, 1e-6);
  EXPECT_NEAR(child->mat->tx, 4.5f, 1e-5) << "the update recomposes the subtree";
}

TEST_F(AnimationTest, HiddenChildrenAndTheirSubtreesAreNotPosed) {
  Ref<TPivot> root = CreatePivot(nullptr);
  Ref<TPivot> shown = CreatePivot(root.get());
  Ref<TPivot> hidden = CreatePivot(root.get());
  Ref<TPivot> below = CreatePivot(hidden.get());
  for (TEntity* e : {root.get(), shown.get(), hidden.get(), below.get()})
    Give(e, Keys(
                2, [](int k) { return float(k); }, [](int) { return 0.0f; }));
  hidden->Hide();
  // All four hold keys giving x 0.5 at frame 0.5, so a 0 on the hidden child and on its own child
  // shows the walk skipped both.
  root->Animate(0.5f, 1, 0, 1);
  EXPECT_EQ(shown->position->x, 0.5f);
  EXPECT_EQ(hidden->position->x, 0);
  EXPECT_EQ(below->position->x, 0);
}

TEST_F(AnimationTest, CopyFramesAppendsChildByChildAndClearEmptiesTheTree) {
  Ref<TPivot> a = CreatePivot(nullptr);
  Ref<TPivot> a1 = CreatePivot(a.get());
  Ref<TPivot> b = CreatePivot(nullptr);
  Ref<TPivot> b1 = CreatePivot(b.get());
  Ref<TPivot> b2 = CreatePivot(b.get());  // no partner in a: ignored
  Give(b.get(), Keys(
                    4, [](int k) { return float(k); }, [](int) { return 0.0f; }));
  Give(b1.get(), Keys(
                     4, [](int k) { return 10.0f + k; }, [](int) { return 0.0f; }));
  EXPECT_EQ(a->CountAnimations(), 1);
  // b's sequence goes to a and b1's to a1, pairing children by position, so each goes from one
  // animation to two.
  a->CopyFrames(b.get());
  EXPECT_EQ(a->CountAnimations(), 2);
  EXPECT_EQ(a1->CountAnimations(), 2);
  // An entity without sequences gets the new one at index 0 of its sequences, but at
  // index 1 of its lengths.
  ASSERT_EQ(a->Animation().sequences.size(), 1u);
  EXPECT_EQ(a->AnimationLength(0), 0);
  EXPECT_EQ(a->AnimationLength(1), 4);
  EXPECT_EQ(a->AnimationLength(2), 0);
  EXPECT_EQ(a->AnimationLength(-1), 0);
  // Sequence index 0 at frame 1 poses a1 with b1's keys: 10 + 1 = 11.
  a->Animate(1, 1, 0, 1);
  EXPECT_EQ(a1->position->x, 11);
  a->CopyFrames(a.get());  // a tree copying from itself
  EXPECT_EQ(a->Animation().sequences.size(), 2u);

  a->ClearAnimation();
  for (TEntity* e : {a.get(), a1.get()}) {
    // Clearing walks the tree and returns each entity to one animation with no sequences and a
    // single length of 0.
    EXPECT_EQ(e->CountAnimations(), 1);
    EXPECT_TRUE(e->AnimationRead().sequences.empty());
    EXPECT_EQ(e->AnimationRead().sequencelength, std::vector<int>{0});
  }
}

TEST_F(AnimationTest, BonesCopyTheirChainSharingTheAnimation) {
  Ref<TBone> hip = CreateBone(nullptr);
  Ref<TBone> knee = CreateBone(hip.get());
  Ref<TBone> foot = CreateBone(hip.get());
  knee->SetPositionf(0, -1, 0, 0);
  foot->SetPositionf(0, -2, 0.5f, 0);
  EXPECT_EQ(hip->GetClass(), kClassBone);
  EXPECT_EQ(hip->GetKey("class", ""), "Bone");
  EXPECT_EQ(hip->group.get(), world->root.get());
  EXPECT_TRUE(world->root->bones->Contains(hip.get()));
  EXPECT_FALSE(hip->octreenode) << "bones never enter the octree";
  // A deep copy keeps both children in creation order with their positions, yet points at the same
  // animation objects as the originals.
  Ref<TEntity> copy = hip->Copy(1);
  ASSERT_EQ(copy->CountChildren(), 2);
  EXPECT_EQ(copy->GetClass(), kClassBone);
  EXPECT_EQ(copy->GetChild(1)->position->Value(), (Vec3f{0, -1, 0}));
  EXPECT_EQ(copy->GetChild(2)->position->Value(), (Vec3f{0, -2, 0.5f}));
  EXPECT_EQ(copy->animation.get(), hip->animation.get());
  EXPECT_EQ(copy->GetChild(1)->animation.get(), knee->animation.get());
}

TEST_F(AnimationTest, LoadAnimationWithoutLoadersLoadsNothing) {
  Ref<TPivot> p = CreatePivot(nullptr);
  AssetBoundary none;
  // The boundary that answers nothing holds only for this scope: .gmf reports 0 loaded, .FBX and
  // .dae report -1, and the entity keeps its one animation.
  UseAnswers<AssetBoundary> use(none);
  EXPECT_EQ(p->LoadAnimation("walk.gmf"), 0);
  EXPECT_EQ(p->LoadAnimation("walk.FBX"), -1) << "no converter";
  EXPECT_EQ(p->LoadAnimation("walk.dae"), -1);
  EXPECT_EQ(p->CountAnimations(), 1);
}

}  // namespace
}  // namespace gh::test

// Skinning: the bones of a loaded model write world x inverse-bind products into their
// mesh's bone matrices, slot by bone index; slots follow the mesh's bone count.
#include <cstring>

#include "scene/bone.h"
#include "tests/assets/gmf_fixtures.h"

namespace gh::test {
namespace {

GMFMatrix ToGMF(const Mat4f& m) {
  GMFMatrix g;
  std::memcpy(g.data(), m.data(), sizeof g);
  return g;
}

Mat4f Pose(const Vec3f& p, float angle, const Vec3f& axis) {
  return Mat4f::FromTransRotScale(p, Quatf::FromAngleAxis(angle, axis), {1, 1, 1});
}

Mat4f Slot(TMesh* mesh, int index) {
  Mat4f m;
  std::memcpy(m.data(), mesh->animMatrix.data() + 16 * index, sizeof(float) * 16);
  return m;
}

void ExpectMatNear(const Mat4f& a, const Mat4f& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.data()[i], b.data()[i], 1e-5f) << "element " << i;
}

// A mesh at (3, 0, 0) with a square and a hip bone (slot 1) carrying a knee (slot 0);
// each bone has two keys: its bind pose, then turned 90 degrees (hip about y, knee about z).
GMFChunk TwoBoneModel(int kneeIndex = 0) {
  const Vec3f up{0, 1, 0};
  GMFChunk knee = GMFBoneChunk(ToGMF(Pose(up, 0, {0, 0, 1})), kneeIndex);
  knee.Add(GMFAnimationKeysChunk({ToGMF(Pose(up, 0, {0, 0, 1})), ToGMF(Pose(up, 90, {0, 0, 1}))}));
  GMFChunk hip = GMFBoneChunk(ToGMF(Pose(up, 0, {0, 1, 0})), 1);
  hip.Add(GMFAnimationKeysChunk({ToGMF(Pose(up, 0, {0, 1, 0})), ToGMF(Pose(up, 90, {0, 1, 0}))}));
  hip.Add(std::move(knee));
  GMFChunk mesh = GMFMeshChunk(GMFTranslation(3, 0, 0));
  mesh.Add(GMFTriangleSurface({-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1}, {0, 1, 2, 2, 3, 0}));
  mesh.Add(std::move(hip));
  GMFChunk file = GMFFileChunk();
  file.Add(std::move(mesh));
  return file;
}

using SkinningTest = GMFTest;

TEST_F(SkinningTest, TwoBonesWriteTheirWorldTimesInverseBindMatrices) {
  Ref<TMesh> mesh = Load(TwoBoneModel());
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->bonecount, 2);
  ASSERT_EQ(mesh->animMatrix.size(), 32u);
  // In the bind pose every skinning matrix is the identity.
  ExpectMatNear(Slot(mesh.get(), 0), Mat4f::Identity());
  ExpectMatNear(Slot(mesh.get(), 1), Mat4f::Identity());

  mesh->Animate(0.5f, 1, 0, 1);
  const Mat4f meshWorld = Mat4f::FromTranslation({3, 0, 0});
  const Mat4f hipWorld = meshWorld.Times(Pose({0, 1, 0}, 45, {0, 1, 0}));
  const Mat4f kneeWorld = hipWorld.Times(Pose({0, 1, 0}, 45, {0, 0, 1}));
  const Mat4f hipBind = Mat4f::FromTranslation({3, 1, 0}), kneeBind = Mat4f::FromTranslation({3, 2, 0});
  ExpectMatNear(Slot(mesh.get(), 1), hipWorld.Times(hipBind.Inverse()));
  ExpectMatNear(Slot(mesh.get(), 0), kneeWorld.Times(kneeBind.Inverse()));
  // A vertex bound to the knee follows it: a point half a unit above the knee in the bind pose.
  const Vec3f skinned = Slot(mesh.get(), 0).TimesPoint({3, 2.5f, 0});
  const Vec3f expected = kneeWorld.TimesPoint({0, 0.5f, 0});
  EXPECT_NEAR(skinned.x, expected.x, 1e-5f);
  EXPECT_NEAR(skinned.y, expected.y, 1e-5f);
  EXPECT_NEAR(skinned.z, expected.z, 1e-5f);

  // Copies share the keys but skin their own mesh.
  Ref<TEntity> copy = mesh->Copy(1);
  auto* copied = DownCast<TMesh>(copy.get());
  ASSERT_TRUE(copied);
  copied->SetPositionf(-3, 0, 0, 0);
  copied->Animate(0, 1, 0, 1);
  ExpectMatNear(Slot(copied, 1), Mat4f::FromTranslation({-6, 0, 0}));
  ExpectMatNear(Slot(mesh.get(), 1), hipWorld.Times(hipBind.Inverse()));
}

TEST_F(SkinningTest, ABoneIndexPast255HasItsSlot) {
  Ref<TMesh> mesh = Load(TwoBoneModel(1000));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->bonecount, 1001);
  EXPECT_EQ(mesh->surfaces_[0]->bonecount, 1001);
  mesh->Animate(0.5f, 1, 0, 1);
  ASSERT_EQ(mesh->animMatrix.size(), 1001u * 16);
  const Mat4f hipWorld = Mat4f::FromTranslation({3, 0, 0}).Times(Pose({0, 1, 0}, 45, {0, 1, 0}));
  const Mat4f kneeWorld = hipWorld.Times(Pose({0, 1, 0}, 45, {0, 0, 1}));
  ExpectMatNear(Slot(mesh.get(), 1000), kneeWorld.Times(Mat4f::FromTranslation({3, 2, 0}).Inverse()));
  EXPECT_EQ(log.Count("outside the"), 0);
}

TEST_F(SkinningTest, BadBoneIndicesAreSkippedAndSlotsFollowTheBoneCount) {
  Ref<TMesh> mesh = Load(TwoBoneModel(-1));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->bonecount, 2) << "a negative index does not size the slots";
  mesh->Animate(0.5f, 1, 0, 1);
  mesh->Animate(0.25f, 1, 0, 1);
  EXPECT_EQ(log.Count("Bone index -1 is outside the 2 bone slots of its mesh"), 1) << "warned once";
  EXPECT_EQ(mesh->animMatrix.size(), 32u);
  // A bone count raised later (a script may write it) grows the matrices.
  mesh->bonecount = 3;
  mesh->Animate(0.5f, 1, 0, 1);
  EXPECT_EQ(mesh->animMatrix.size(), 48u);
  mesh->bonecount = 1 << 30;
  mesh->Animate(0.5f, 1, 0, 1);
  EXPECT_EQ(mesh->animMatrix.size(), size_t(kMaxBoneSlots) * 16) << "never more slots than a file may give";
}

TEST_F(SkinningTest, PosingAfterTheFirstFrameAllocatesNothingNew) {
  Ref<TMesh> mesh = Load(TwoBoneModel());
  ASSERT_TRUE(mesh);
  mesh->Animate(0.1f, 1, 0, 1);
  const float* before = mesh->animMatrix.data();
  for (int i = 0; i < 10; ++i) mesh->Animate(0.1f * i, 1, 0, 1);
  EXPECT_EQ(mesh->animMatrix.data(), before);
}

}  // namespace
}  // namespace gh::test

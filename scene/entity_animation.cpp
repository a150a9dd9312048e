// TEntity animation: posing at a frame of a sequence (SetFrame), the skinning matrices
// that bones write into their mesh, copying sequences between trees and loading an
// animation file. Posing a skeleton allocates nothing: keys are read straight from the
// sequence and the matrices are written in place.
#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "scene/asset_boundary.h"
#include "scene/entity.h"
#include "scene/subtree_walk.h"

namespace gh {

TAnimation& TEntity::Animation() {
  if (!animation) animation = New<TAnimation>();
  return *animation;
}

const Mat4f& TEntity::BindPoseInverse() const {
  static const Mat4f identity = Mat4f::Identity();
  return bindposeinverse ? *bindposeinverse : identity;
}

const TAnimation& TEntity::AnimationRead() const {
  static const TAnimation* const none = new TAnimation();  // never destroyed: entities die at exit too
  return animation ? *animation : *none;
}

int TEntity::CountAnimations() { return AnimationRead().sequenceiterator; }

int TEntity::AnimationLength(int index) {
  const std::vector<int>& lengths = AnimationRead().sequencelength;
  if (index < 0 || index >= static_cast<int>(lengths.size())) return 0;
  return lengths[size_t(index)];
}

int TEntity::ClearAnimation() {
  if (animation) {  // none reads as cleared already
    animation->sequenceiterator = 1;
    animation->sequences.clear();
    animation->sequencelength.assign(1, 0);
  }
  for (Object* o : Kids()) static_cast<TEntity*>(o)->ClearAnimation();
  return 0;
}

int TEntity::Animate(float frame, float blend, int index, int recursive) {
  RequireWorld("Animate");
  return SetFrame(frame, blend, index, recursive, 1);
}

namespace {

Vec3f KeyPosition(const float* key) { return {key[0], key[1], key[2]}; }
Quatf KeyRotation(const float* key) { return {key[3], key[4], key[5], key[6]}; }

}  // namespace

int TEntity::SetFrame(float frame, float blend, int index, int recursive, int update) {
  // A frame that is no number poses at frame 0; a blend that is none takes the key pose.
  if (!std::isfinite(frame)) frame = 0;
  if (!std::isfinite(blend)) blend = 1;
  RefreshLocalOrientation();  // a blend reads the quaternion; the pose overwrites it
  const std::vector<Ref<TSequence>>& sequences = AnimationRead().sequences;
  const TSequence* sequence = index >= 0 && index < static_cast<int>(sequences.size())
                                  ? sequences[size_t(index)].get()
                                  : nullptr;
  if (sequence && sequence->CountKeys() > 0) {
    const int64_t c = sequence->CountKeys();
    int64_t k0 = 0, k1 = 0;
    float t = 0;
    if (c > 1) {
      // Frames wrap into [0, c - 1): frame c - 1 is frame 0 again, negative frames count
      // back from the end.
      const float span = static_cast<float>(c - 1);
      frame = std::fmod(frame, span);
      if (frame < 0) frame += span;
      if (!(frame >= 0 && frame < span)) frame = 0;
      k0 = static_cast<int64_t>(std::floor(frame));
      k1 = static_cast<int64_t>(std::ceil(frame)) % c;
      t = frame - static_cast<float>(k0);
    }
    const float* key0 = sequence->animkeys.data() + 7 * k0;
    const float* key1 = sequence->animkeys.data() + 7 * k1;
    Vec3f p = KeyPosition(key0) * (1 - t) + KeyPosition(key1) * t;
    Quatf q = KeyRotation(key0).Slerp(KeyRotation(key1), t);
    if (blend < 1) {
      p = position->Value() * (1 - blend) + p * blend;
      q = quaternion.Slerp(q, blend);
    }
    position->Set(p);
    quaternion = q;
  }
  if (recursive) {
    for (Object* o : Kids()) {
      auto* child = static_cast<TEntity*>(o);
      if (child->_hidden == 0) child->SetFrame(frame, blend, index, 1, 0);
    }
  }
  if (update) {
    UpdateMatrix(1);
    UpdateAnimationMatrix(1);
  }
  return 0;
}

int TEntity::UpdateAnimationMatrix(int recursive) {
  if (recursive) {
    ForEachInSubtree(this, [](TEntity* e) { e->UpdateAnimationMatrix(0); });
    return 0;
  }
  if (animMesh && animMesh->bonecount != 0) {
    std::vector<float>* matrices = animMesh->SkinMatrices();
    const int slots = animMesh->bonecount < kMaxBoneSlots ? animMesh->bonecount : kMaxBoneSlots;
    if (matrices && slots > 0) {
      // The bone count may have changed since the array was made.
      if (matrices->size() != size_t(slots) * 16) matrices->resize(size_t(slots) * 16, 0.0f);
      if (animMatrixIndex >= 0 && animMatrixIndex < slots) {
        float* slot = matrices->data() + size_t(animMatrixIndex) * 16;
        Mat4f out;
        std::memcpy(out.data(), slot, 16 * sizeof(float));
        MultiplyAffine(mat->Value(), BindPoseInverse(), out);
        std::memcpy(slot, out.data(), 16 * sizeof(float));
        if (animMesh->castshadows != 0) animMesh->SkinMatricesChanged();
      } else if (!skinSlotWarned_) {
        skinSlotWarned_ = true;
        AppLog("Bone index " + std::to_string(animMatrixIndex) + " is outside the " + std::to_string(slots) +
                   " bone slots of its mesh; the bone is not skinned.",
               kLogWarning);
      }
    }
  }
  return 0;
}

int TEntity::CopyFrames(TEntity* source) {
  if (!source) RuntimeError("CopyFrames: the source entity is Null");
  TAnimation& a = Animation();
  // Copied first: the source may share this entity's animation.
  const std::vector<Ref<TSequence>> added = source->AnimationRead().sequences;
  const std::vector<int> lengths = source->AnimationRead().sequencelength;
  a.sequenceiterator += 1;
  if (!added.empty()) {
    a.sequences.insert(a.sequences.end(), added.begin(), added.end());
  } else {
    a.sequences.emplace_back(nullptr);
  }
  a.sequencelength.insert(a.sequencelength.end(), lengths.begin(), lengths.end());
  int i = 1;
  for (Object* o : Kids()) {
    if (i > source->CountChildren()) break;
    static_cast<TEntity*>(o)->CopyFrames(source->GetChild(i));
    ++i;
  }
  return 0;
}

TEntity* TEntity::FindAnimMesh() {
  for (TEntity* a = parent.get(); a; a = a->parent.get())
    if (a->SkinMatrices()) return a;
  return nullptr;
}

int TEntity::FixAnimMesh() {
  ForEachInSubtree(this, [](TEntity* e) {
    if (!e->AnimationRead().sequences.empty()) {
      e->animMesh = e->FindAnimMesh();
      e->UpdateMatrix(0);
    }
  });
  return 0;
}

int TEntity::LoadAnimation(const std::string& path) {
  AssetBoundary& assets = AssetBoundary::Get();
  std::string file = path;
  if (ToLower(ExtractExt(file)) == "fbx") {
    if (assets.ConvertFBXToGMF(file) == 0) return -1;
    file = StripExt(file) + ".gmf";
  }
  if (ToLower(ExtractExt(file)) == "dae") {
    if (assets.ConvertDAEToGMF(file) == 0) return -1;
    file = StripExt(file) + ".gmf";
  }
  Ref<TEntity> keep(this);
  Ref<TEntity> tree = assets.LoadAnimationTree(file);
  if (!tree) return 0;
  CopyFrames(tree.get());
  tree->Free();
  return CountAnimations() - 1;
}

}  // namespace gh

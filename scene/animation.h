#pragma once
// Keyframe animation as entities carry it: every entity has a TAnimation holding zero or
// more sequences; a sequence is a run of keys, each a position and a rotation relative
// to the entity's parent. Copies of an entity share its TAnimation object.
//
// Animation files are model files read in an animation-only mode; the loaders live
// above the scene graph, so LoadAnimation asks them through the asset boundary
// (scene/asset_boundary.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

namespace gh {

class TEntity;

class TSequence : public Object {
  GH_OBJECT(TSequence, Object)

public:
  // 7 floats per key: position x, y, z, then the rotation quaternion x, y, z, w.
  std::vector<float> animkeys;

  int64_t CountKeys() const { return static_cast<int64_t>(animkeys.size() / 7); }
};

class TAnimation : public Object {
  GH_OBJECT(TAnimation, Object)

public:
  std::vector<Ref<TSequence>> sequences;  // by index; an entry may be Null
  std::vector<int> sequencelength{0};     // the key count of each sequence, by index
  int sequenceiterator = 1;               // what CountAnimations reports
};

// The most bones a model file may have: files with more BONE chunks are refused.
inline constexpr int kMaxBones = 256;
// The most bone slots a mesh has (bone indices 0 to 2047, the rows of the tallest bone
// texture a batch draws with): model files with a higher bone index are refused, and
// bone matrices are kept for no more slots than this, whatever the bone count says.
inline constexpr int kMaxBoneSlots = 2048;

}  // namespace gh

/*
 * Appends instances to a TBatch's flat arrays, growing them when full, and resets the count
 * between passes. Each instance takes 16 floats in instanceMatrix. The bone pointer and bone count
 * arrays are made only once a skinned instance arrives, and from then on they grow along with
 * capacity.
 */
#include "assets/batch.h"

#include <algorithm>

#include "math/tvec.h"
#include "scene/entity.h"

namespace gh {

// Only the count and flags reset; the arrays keep their size and old contents, which later adds
// overwrite.
int TBatch::Clear() {
  instance_count = 0;
  instanceEntity.clear();
  useconditionalrender = 0;
  return 0;
}

int TBatch::AddInstance(const float* matrix, const float* bones, TVec4* colour, int boneCount) {
  if (instanceMatrix.empty()) instanceMatrix.resize(size_t(maxinstances) * 16);
  // When full, capacity doubles: maxinstances 4 with 4 instances becomes 8, and instanceMatrix
  // grows to 8 × 16 = 128 floats.
  if (instance_count >= maxinstances) {
    instanceMatrix.resize(size_t(maxinstances) * 32);
    if (!instanceAnimMatrixArray.empty()) {
      instanceAnimMatrixArray.resize(size_t(maxinstances) * 2);
      instanceBoneCount.resize(size_t(maxinstances) * 2);
    }
    maxinstances *= 2;
  }
  float* slot = instanceMatrix.data() + size_t(instance_count) * 16;
  std::copy(matrix, matrix + 16, slot);
  if (colour) {
    slot[3] = colour->x, slot[7] = colour->y, slot[11] = colour->z, slot[15] = colour->w;
  } else {
    slot[3] = slot[7] = slot[11] = slot[15] = 1.0f;
  }
  if (bones) {
    if (instanceAnimMatrixArray.empty()) {
      instanceAnimMatrixArray.resize(size_t(maxinstances));
      instanceBoneCount.resize(size_t(maxinstances));
    }
    instanceAnimMatrixArray[size_t(instance_count)] = bones;
    instanceBoneCount[size_t(instance_count)] = boneCount;
  } else if (!instanceAnimMatrixArray.empty()) {
    instanceAnimMatrixArray[size_t(instance_count)] = nullptr;
  }
  ++instance_count;
  return 0;
}

int TBatch::AddInstances(const float* matrices, int n) {
  if (n <= 0) return 0;
  if (instanceMatrix.empty()) instanceMatrix.resize(size_t(n) * 16);
  // Capacity grows by exactly n once the new instances would reach it: 3 of 4 used plus n = 2
  // gives room for 6.
  if (instance_count + n >= maxinstances) {
    instanceMatrix.resize((size_t(maxinstances) + size_t(n)) * 16);
    if (!instanceAnimMatrixArray.empty()) {
      instanceAnimMatrixArray.resize((size_t(maxinstances) + size_t(n)));
      instanceBoneCount.resize((size_t(maxinstances) + size_t(n)));
    }
    maxinstances += n;
  }
  std::copy(matrices, matrices + size_t(n) * 16, instanceMatrix.data() + size_t(instance_count) * 16);
  // These instances have no bones: no pointer left from an earlier pass may stand for them.
  if (!instanceAnimMatrixArray.empty()) std::fill_n(instanceAnimMatrixArray.begin() + instance_count, n, nullptr);
  instance_count += n;
  return 0;
}

}  // namespace gh

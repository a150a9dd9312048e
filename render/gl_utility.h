#pragma once
// Small GL helpers of the renderer beside the capability service (platform/gl_caps.h):
// a wire box for guides, thin wrappers of texture binding, and a byte comparison.
#include <cstddef>

namespace gh {

// The twelve edges of an axis-aligned box centred on the origin with the given sizes,
// as GL lines in the current colour and transform.
int DrawWireBox(float width, float height, float depth);
// glBindTexture and glActiveTexture (unit counts from GL_TEXTURE0: 0, 1, ...).
int GLBindTexture(int target, int id);
int GLActiveTexture(int unit);
// 1 when the first n bytes of a and b are equal (n <= 0 compares nothing), else 0.
int CompareBytes(const void* a, const void* b, int n);

}  // namespace gh

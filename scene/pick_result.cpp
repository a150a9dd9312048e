/*
 * Builds a pick result with its own position and normal vectors, and writes each hit into both
 * forms.
 */
#include "scene/pick_result.h"

#include "scene/entity.h"

namespace gh {

TPick::TPick() : position(New<TVec3>()), normal(New<TVec3>()) {}

void TPick::SetHit(const Vec3f& at, const Vec3f& facing) {
  x = at.x, y = at.y, z = at.z;
  nx = facing.x, ny = facing.y, nz = facing.z;
  position->Set(at);
  normal->Set(facing);
}

}  // namespace gh

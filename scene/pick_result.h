#pragma once
// TPick: the result of a pick or ray test: the entity hit, where, and on which surface
// and triangle. Picking fills it; so do the character controller's ground probe and the
// tire casts, which hit bodies rather than surfaces.
#include "math/tvec.h"
#include "platform/object.h"

namespace gh {

class TEntity;

class TPick : public Object {
  GH_OBJECT(TPick, Object)

public:
  TPick();

  Ref<TEntity> entity;
  Ref<Object> surface;           // the TSurface of a mesh or vegetation hit; Null otherwise
  float x = 0, y = 0, z = 0;     // the hit position in world space
  float nx = 0, ny = 0, nz = 0;  // the surface normal there
  int triangle = 0;              // within surface; -1 when there is no surface
  Ref<TVec3> position, normal;   // the same numbers as vectors
  int vegetationindex = 0;       // the vegetation layer hit; -1 for other hits

  // Sets the hit position and normal, as numbers and in the two vectors.
  void SetHit(const Vec3f& at, const Vec3f& facing);
};

}  // namespace gh

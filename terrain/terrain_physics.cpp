// TTerrain: the static height-field body that holds the samples and tile attributes,
// and ray casts against it.
#include <algorithm>
#include <vector>

#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "scene/world.h"
#include "terrain/terrain.h"

namespace gh {

int TTerrain::InitPhysics() {
  RequireWorld("InitPhysics");
  const int R = resolution;
  if (!ResolutionAllowed(R))
    ScriptInputError("InitPhysics: the resolution " + std::to_string(R) + " is out of range");
  // Tile attributes survive a rebuild of the same grid (a rescale), so hidden tiles
  // stay hidden for the physics as they do for drawing and the counts.
  std::vector<unsigned char> attributes;
  if (Attributes() && newtonHeightFieldCollisionTag->m_width == R && newtonHeightFieldCollisionTag->m_height == R)
    attributes.assign(Attributes(), Attributes() + size_t(R) * R);
  DropHeightField();
  newtonHeightFieldCollisionTag = New<TNewtonHeightFieldCollisionTag>();
  FollowHeightField();
  if (!EnsureShapeWorld()) return 0;
  std::vector<unsigned short> samples(size_t(R) * R, 0);
  // The first sample spans the altitude while the collision is made, so that its
  // bounds hold every height edited in place later.
  samples[0] = 65535;
  if (attributes.empty()) attributes.assign(size_t(R) * R, 255);
  TNewtonCollision* collision = NewtonCreateHeightFieldCollision(shapeworld, R, R, 0, samples.data(),
                                                                 attributes.data(), meterspertile,
                                                                 scale->y / 65535.0f, 0);
  if (!collision) return 0;
  Ref<TShape> s = New<TShape>();
  s->newtonCollision = collision;
  s->MakeUnique();
  newtonHeightFieldCollisionTag->Fill(collision);
  FollowHeightField();
  if (unsigned short* live = Samples()) live[0] = 0;
  UpdateMatrix(0);
  heightField_ = s;
  CreateNewtonBody(s.get());
  shape = s;
  return 0;
}

void TTerrain::DropHeightField() {
  FreeNewtonBody();
  if (heightField_) heightField_->Free();
  heightField_ = nullptr;
  shape = nullptr;
  newtonHeightFieldCollisionTag = nullptr;
  FollowHeightField();
}

void TTerrain::FollowHeightField() {
  const TNewtonHeightFieldCollisionTag* tag = newtonHeightFieldCollisionTag.get();
  heightGrid_ = {};
  if (!tag || !tag->m_elevation) return;
  heightGrid_.samples = tag->m_elevation;
  heightGrid_.resolution = tag->m_width;
  heightGrid_.lastSample = float(tag->m_width - 1);
  heightGrid_.insideBelow = std::bit_cast<std::uint32_t>(float(tag->m_width)) + 1;
}

int TTerrain::RayCast(TVec3* start, TVec3* end, TVec3* position, TVec3* normal, float, int) {
  if (!start || !end) ScriptInputError("RayCast: a vector is Null");
  if (!heightField_ || !heightField_->newtonCollision) return 0;
  const Vec3f toLocal{size / 2, 0, size / 2};
  // Copies: the caller's segment (a pick's shared start) is not moved past hidden tiles.
  Vec3f s = start->Value(), e = end->Value();
  float n[3] = {0, 1, 0};
  int attribute = 0;
  auto cast = [&] {
    const Vec3f a = s + toLocal, b = e + toLocal;
    attribute = 0;
    return NewtonCollisionRayCast(heightField_->newtonCollision, &a.x, &b.x, n, &attribute);
  };
  float t = cast();
  if (counthiddentiles != 0) {
    // Past each hidden tile hit; a hit at the very start still moves on, and the walk
    // ends after as many passes as a ray can cross tiles.
    for (int pass = 0; t <= 1 && attribute == 0; ++pass) {
      if (pass >= 2 * resolution) return 0;
      const float k = std::max(1.01f * t, 1e-4f);
      s = s * (1 - k) + e * k;
      t = cast();
    }
  }
  if (!(t <= 1)) return 0;
  if (position) position->Set(s * (1 - t) + e * t);
  if (normal) normal->Set(Vec3f{n[0], n[1], n[2]});
  return 1;
}

}  // namespace gh

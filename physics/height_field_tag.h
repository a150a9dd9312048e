#pragma once
// The physics library's information record of a height-field collision, as the terrain
// keeps it: sizes, scales and the addresses of the collision's own sample and attribute
// arrays, through which the terrain edits heights and hides tiles in place.
#include "physics/layer/physics_api.h"
#include "platform/object.h"

namespace gh {

class TNewtonHeightFieldCollisionTag : public Object {
  GH_OBJECT(TNewtonHeightFieldCollisionTag, Object)

public:
  int m_width = 0;
  int m_height = 0;
  int m_gridsDiagonals = 0;
  float m_horizonalScale = 0;
  float m_verticalScale = 0;
  unsigned short* m_elevation = nullptr;
  unsigned char* m_attributes = nullptr;
  float m_params[64] = {};

  // Reads the record of a collision through NewtonCollisionGetInfo; a collision that is
  // no height field leaves every field zero. Returns whether it was one.
  bool Fill(const TNewtonCollision* collision);
};

}  // namespace gh

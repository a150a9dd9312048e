/*
 * Copies a height-field collision's record from the physics library into the tag's fields. A null
 * collision, or one of another kind, zeroes every field instead.
 */
#include "physics/height_field_tag.h"

#include "physics/physics_library.h"

namespace gh {

bool TNewtonHeightFieldCollisionTag::Fill(const TNewtonCollision* collision) {
  NewtonCollisionInfo info{};
  if (collision) NewtonCollisionGetInfo(collision, &info);
  const bool isField = collision && info.kind == kNewtonHeightField;
  // An all-zero record lets the same assignments serve both cases.
  const NewtonHeightFieldInfo none{};
  const NewtonHeightFieldInfo& hf = isField ? info.heightField : none;
  m_width = hf.width;
  m_height = hf.height;
  m_gridsDiagonals = hf.gridsDiagonals;
  m_horizonalScale = hf.horizontalScale;
  m_verticalScale = hf.verticalScale;
  m_elevation = hf.elevation;
  m_attributes = hf.attributes;
  return isField;
}

}  // namespace gh

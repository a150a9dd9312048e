/*
 * Keeps HalfThickness current: setLocalScaling rescales the points and then Measure starts from
 * half the thinnest side of the shape's own box, lowering it to half of each face normal's spread
 * of scaled points, plus the margin.
 */
#include "physics/layer/hull_shape.h"

#include <algorithm>

namespace gh::phys {

void HullShape::Measure() {
  btVector3 lo, hi;
  getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 box = (hi - lo) * btScalar(0.5);
  btScalar thinnest = box[box.minAxis()];
  // A face's normal under a scaling goes as its inverse.
  const btVector3& scale = getLocalScaling();
  // A zero scale on any axis would divide by zero below, so only the box's thinnest half side
  // counts.
  if (scale.x() == 0 || scale.y() == 0 || scale.z() == 0) {
    halfThickness_ = thinnest;
    return;
  }
  for (const btVector3& face : faceNormals_) {
    const btVector3 n = face / scale;
    if (n.fuzzyZero()) continue;
    const btVector3 across = n.normalized();
    btScalar top = -BT_LARGE_FLOAT, bottom = BT_LARGE_FLOAT;
    for (int i = 0; i < getNumPoints(); ++i) {
      const btScalar h = getScaledPoint(i).dot(across);
      top = std::max(top, h);
      bottom = std::min(bottom, h);
    }
    if (top >= bottom) thinnest = std::min(thinnest, (top - bottom) * btScalar(0.5) + getMargin());
  }
  halfThickness_ = thinnest;
}

void HullShape::setLocalScaling(const btVector3& scaling) {
  btConvexHullShape::setLocalScaling(scaling);
  Measure();
}

}  // namespace gh::phys

#pragma once
// The convex parts a body's shape is made of, how thin each is and which are round about
// an axis: what the search for a fast body's contacts walks (impact_contacts.h), and
// what tells how far a body may move in a step before it needs them.
#include "physics/layer/hull_shape.h"
#include "physics/layer/layer_common.h"

namespace gh::phys {

// Calls f(part, placement, index) for every convex part of a shape, placed in `place`
// (the shape's frame for the identity); compounds are walked down to their convex
// members, `index` being the member's index in the compound that holds it (-1 for a
// shape that is no member).
template <class F>
void ForEachConvexPart(const btCollisionShape& shape, const btTransform& place, F&& f, int index = -1) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      ForEachConvexPart(*compound.getChildShape(i), place * compound.getChildTransform(i), f, i);
  } else if (shape.isConvex()) {
    f(static_cast<const btConvexShape&>(shape), place, index);
  }
}

// Half the smallest extent of a convex part: a hull's as it measured itself
// (hull_shape.h), any other's along its own axes.
inline btScalar HalfThickness(const btConvexShape& part) {
  if (part.getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE) {
    if (const auto* hull = dynamic_cast<const HullShape*>(&part)) return hull->HalfThickness();
  }
  btVector3 lo, hi;
  part.getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 half = (hi - lo) * btScalar(0.5);
  return half[half.minAxis()];
}

// The axis of its own frame a part is round about (a cylinder, a cone, a capsule: 0, 1
// or 2), or -1 for any other.
inline int RoundAxis(const btCollisionShape& part) {
  switch (part.getShapeType()) {
    case CYLINDER_SHAPE_PROXYTYPE: return static_cast<const btCylinderShape&>(part).getUpAxis();
    case CONE_SHAPE_PROXYTYPE: return static_cast<const btConeShape&>(part).getConeUpIndex();
    case CAPSULE_SHAPE_PROXYTYPE: return static_cast<const btCapsuleShape&>(part).getUpAxis();
    default: return -1;
  }
}

}  // namespace gh::phys

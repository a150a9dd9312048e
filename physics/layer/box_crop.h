#pragma once
// The part of a box near a small shape. Bullet's closest points and sweeps between a
// box and a small shape are accurate to about a ten-thousandth of the box's size: a few
// centimetres against a floor a few hundred metres wide, and a sweep of a small box
// turned a little over a 2,000 m floor misses it now and then. Cut down to what the
// small shape can reach, the box answers to the tenth of a millimetre.
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include "physics/layer/layer_common.h"

namespace gh::phys {

// The part of the box `shape`, placed in `place`, that lies within [lo, hi] of the
// box's own frame, as `crop` placed in `cropPlace`; it keeps the box's margin, and its
// faces and edges within the bounds are the box's. False when that is the whole box,
// or nothing of it: the box itself then serves.
bool CropBox(const btBoxShape& shape, const btTransform& place, const btVector3& lo, const btVector3& hi,
             btBoxShape& crop, btTransform& cropPlace);

}  // namespace gh::phys

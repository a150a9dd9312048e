#pragma once
// Picks through the physics library: they hit bodies (by their collisions) rather than
// surfaces. PhysicsLinePick casts a ray; ConvexCastGround sweeps a collision down to the
// highest contact that is flatter than 45.01 degrees; ConvexCastToPoint sweeps a placed
// collision toward a point. They share the pick state of scene/pick_walk.h: the collision
// type and filter of the pick decide, through PickPreFilter, which bodies take part.
// With no current world, or one without a physics world, they hit nothing.
#include "math/matrix.h"
#include "math/vector.h"
#include "platform/object.h"
#include "scene/pick_walk.h"

struct TNewtonBody;
struct TNewtonCollision;

namespace gh {

// The nearest body hit by the segment; the radius plays no part.
Ref<TPick> PhysicsLinePick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype,
                           PickFilter filter = nullptr);
// The highest flat-enough contact of the collision swept from p0 toward p1; a pick of
// collision type 0 casts nothing.
Ref<TPick> ConvexCastGround(const Vec3f& p0, const Vec3f& p1, TNewtonCollision* collision, int collisiontype,
                            PickFilter filter = nullptr);
// The collision placed by the matrix swept toward target, with the pick state the
// previous pick left. Only the cast's first contact can be chosen; the result has no
// entity, its position lies at the cast's hit parameter between the matrix's
// translation and target.
Ref<TPick> ConvexCastToPoint(const Mat4f& matrix, const Vec3f& target, TNewtonCollision* collision);

// The callbacks the casts hand to the library. PickPreFilter skips bodies without an
// entity, hidden ones, those whose collision type does not respond to the pick's, and
// those the filter refuses. PickHitCallback keeps the nearest hit (ignoring hidden
// terrain tiles) and returns the new bound of the ray parameter.
int PickPreFilter(const TNewtonBody* body, const TNewtonCollision* collision, void* userData);
float PickHitCallback(const TNewtonBody* body, const float* normal, int collisionID, void* userData, float hitParam);

}  // namespace gh

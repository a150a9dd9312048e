/*
 * Script-facing math commands. Each one unwraps its object arguments through Required, so a Null
 * vector raises a script error, and then forwards to the value types or to TVec3 methods.
 */
#include "math/math_commands.h"

#include "math/object_args.h"
#include "math/ray_triangle.h"
#include "math/tvec.h"

namespace gh {

float PointDistance(TVec3* a, TVec3* b) { return Required(a).Value().DistanceTo(Required(b).Value()); }

float PointDistanceSquared(TVec3* a, TVec3* b) { return (Required(a).Value() - Required(b).Value()).LengthSquared(); }

float Dot(TVec3* a, TVec3* b) { return Required(a).Value().Dot(Required(b).Value()); }
Ref<TVec3> Normalize(TVec3* v) { return Required(v).Normalize(nullptr); }
Ref<TVec3> Cross(TVec3* a, TVec3* b) { return Required(a).Cross(b); }

// The fifteen separate floats are grouped into the segment ends and triangle corners that the
// value-level test takes.
int RayTriangleIntersect(float p0x, float p0y, float p0z, float p1x, float p1y, float p1z, float c0x, float c0y,
                         float c0z, float c1x, float c1y, float c1z, float c2x, float c2y, float c2z, float tolerance,
                         TVec3* out) {
  Vec3f hit;
  if (!RayTriangleIntersect({p0x, p0y, p0z}, {p1x, p1y, p1z}, {c0x, c0y, c0z}, {c1x, c1y, c1z}, {c2x, c2y, c2z},
                            tolerance, hit))
    return 0;
  // On a miss the function returns before this line, so out is left untouched. On a hit out is
  // written only when it is not Null.
  if (out) out->Set(hit);
  return 1;
}

}  // namespace gh

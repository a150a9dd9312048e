#pragma once
// The math script commands that are not constructors (Vec2 … Plane live with their
// classes; Curve is in math/scalar.h), and the engine functions over vector objects.
#include "platform/object.h"

namespace gh {

class TVec3;

float PointDistance(TVec3* a, TVec3* b);
float PointDistanceSquared(TVec3* a, TVec3* b);
float Dot(TVec3* a, TVec3* b);
// a.Normalize(Null).
Ref<TVec3> Normalize(TVec3* v);
Ref<TVec3> Cross(TVec3* a, TVec3* b);
// The segment p0–p1 against the triangle c0, c1, c2 (math/ray_triangle.h): 1 with the
// crossing point written into out (when out is not Null), else 0.
int RayTriangleIntersect(float p0x, float p0y, float p0z, float p1x, float p1y, float p1z, float c0x, float c0y,
                         float c0z, float c1x, float c1y, float c1z, float c2x, float c2y, float c2z, float tolerance,
                         TVec3* out);

}  // namespace gh

#pragma once
// The engine's segment-triangle test (both faces of the triangle count).
#include "math/vector.h"

namespace gh {

// The segment from p0 to p1 against the triangle c0, c1, c2. A positive tolerance widens
// the triangle at its edges (in barycentric units); 0 is the exact triangle, edges
// included. Crossings before p0 or beyond p1 do not count, so a caller looking for the
// nearest hit can move p1 to each hit found. Returns whether out was written.
bool RayTriangleIntersect(const Vec3f& p0, const Vec3f& p1, const Vec3f& c0, const Vec3f& c1, const Vec3f& c2,
                          float tolerance, Vec3f& out);

}  // namespace gh

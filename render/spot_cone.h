#pragma once
// A spot light's cone: it opens along the light's +Z from the light's position with the
// half-angle outerAngle (degrees) and the length range. Pure functions of the light's
// settings, shared by the light, the light pass and the tests. Points are in the light's
// space.
#include "math/box.h"
#include "math/convex_solid.h"
#include "math/matrix.h"
#include "math/vector.h"

namespace gh {

// Sphere against the cone (VolumeContainsPoint): 1.0 when the sphere's centre lies
// within the cone widened by radius at its depth, else 0.0.
float SpotVolumeContainsPoint(const Vec3f& local, float radius, float range, float outerAngle);
// The looser test meshes are gathered with (QueryVolumeContainsPoint): 1 for every
// sphere that reaches into the cone, through its side as well.
int SpotQueryVolumeContainsPoint(const Vec3f& local, float radius, float range, float outerAngle);
// The light's local box: x and y within ±range·tan(outerAngle), z from 0 to range.
AABBf SpotLocalBox(float range, float outerAngle);
// The light matrix with its first two axes scaled by -tan(outerAngle): the frame in
// which the cone's base spans -1 to 1 (CalculateProjectionMatrix).
Mat4f SpotProjectionMatrix(const Mat4f& light, float outerAngle);
// The culling volume: a pyramid around the cone, turned and moved by the light's matrix.
ConvexSolid SpotVolume(float range, float outerAngle, const Mat4f& light);
// The light pass's cone factor: 1 inside the inner angle, 0 outside the outer, linear in
// the cosine between them (as the spot light shader computes it).
float SpotConeFactor(float cosAngle, float innerAngle, float outerAngle);

// Whether cone angles are usable: both finite and the outer one inside (0, 90). A spot
// light with others lights and casts nothing.
bool ConeAnglesUsable(float innerAngle, float outerAngle);

}  // namespace gh

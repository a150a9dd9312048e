#pragma once
// Shared helpers of the physics library's implementation: the export marker, matrix and
// vector conversion between the interface's float arrays and Bullet, and input checks.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "physics/layer/physics_api.h"

// The handles are the library's own objects; the engine sees them only as pointers.
struct TNewtonWorld {};
struct TNewtonBody {};
struct TNewtonCollision {};
struct TNewtonJoint {};
struct TNewtonMaterial {};
struct TNewtonSceneProxy {};

// Entry points keep C linkage and are the only symbols the library shows.
#define GH_PHYSICS_EXPORT extern "C" __attribute__((visibility("default")))

// Declared from the one list, so that every definition must match its signature.
#define GH_PHYSICS_DECLARE(result, name, parameters) GH_PHYSICS_EXPORT result name parameters;
GH_PHYSICS_ENTRY_POINTS(GH_PHYSICS_DECLARE)
GH_JOINT_LIBRARY_ENTRY_POINTS(GH_PHYSICS_DECLARE)
#undef GH_PHYSICS_DECLARE

namespace gh::phys {

class Body;
class Collision;
class World;

// Sizes are kept above this so that no shape degenerates.
constexpr float kMinSize = 0.001f;
// ... and below this (10,000 km), so that squares and products of sizes, coordinates
// and inertia stay finite in single precision. Serialized values beyond it are damage.
constexpr float kMaxExtent = 1.0e7f;

inline bool Finite(float v) { return std::isfinite(v); }
// Inline: each awake body's force and torque pass through it every step.
inline bool FiniteArray(const float* v, int n) {
  if (!v) return false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

inline btVector3 ToVector(const float* v) { return btVector3(v[0], v[1], v[2]); }
inline void FromVector(const btVector3& v, float* out) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

// A rigid transform from 16 floats: the basis is orthonormalised (scale and shear
// dropped, a degenerate basis becomes the identity rotation).
btTransform ToTransform(const float* m);
// Inline: every moved body's pose goes out this way after each step.
inline void FromTransform(const btTransform& t, float* out) { t.getOpenGLMatrix(out); }
// The full affine placement (basis may carry scale), for scene proxies and polygons.
btTransform ToAffine(const float* m);

// The nearest rotation to a basis (Gram-Schmidt on its first two axes); a degenerate
// basis gives the identity.
btMatrix3x3 Orthonormalized(const btMatrix3x3& basis);
// Splits an affine placement into a rigid one and the scale along its own axes (each
// at least kMinSize).
void Decompose(const btTransform& affine, btTransform& rigid, btVector3& scale);

// |v| kept between kMinSize and kMaxExtent; NaN becomes kMinSize.
float SanitizeSize(float v);
// floor(v) as an index in 0..last: values below (and NaN) give 0, values above give
// last, without converting an out-of-range float to int.
int ClampedIndex(btScalar v, int last);

}  // namespace gh::phys

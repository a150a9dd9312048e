#pragma once
// Carrying points, directions, normals, rotations and planes from the space of one
// entity to the space of another; a Null entity stands for world space. The entities'
// world matrices are used.
#include "math/taabb.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "platform/object.h"

namespace gh {

class TEntity;

// A new vector: the point carried from `from` to `to`.
Ref<TVec3> TFormPoint(TVec3* point, TEntity* from, TEntity* to);
// A new vector: the direction carried by the 3x3 parts (translations never apply).
Ref<TVec3> TFormVector(TVec3* vector, TEntity* from, TEntity* to);
// TFormVector, normalised (a zero vector stays zero).
Ref<TVec3> TFormNormal(TVec3* normal, TEntity* from, TEntity* to);
// A new quaternion: the rotation carried between the frames; `result` is not written.
Ref<TQuat> TFormQuat(TQuat* q, TEntity* from, TEntity* to, TQuat* result);
// Changes the plane in place and returns a copy of it: the normal is carried as a
// direction (not normalised) and d becomes -(n·o + d) with o the image of the origin,
// so with both frames Null the plane keeps its normal and d changes sign.
Ref<TPlane> TFormPlane(TPlane* plane, TEntity* from, TEntity* to);

// The value forms, for engine code.
Vec3f TFormPoint(const Vec3f& p, TEntity* from, TEntity* to);
Vec3f TFormVector(const Vec3f& v, TEntity* from, TEntity* to);
Quatf TFormQuat(const Quatf& q, TEntity* from, TEntity* to);

}  // namespace gh

// TEntity transform operations: positions, rotations and scales in local or world
// space, relative moves and turns, alignment to a direction, another entity or a
// terrain. Every operation that changes the local transform ends by recomposing the
// world matrix of the entity and its subtree (UpdateMatrix(1)). All work is done on
// value types, so the setters allocate nothing.
#include <cmath>

#include "math/degrees.h"
#include "math/scalar.h"
#include "math/space_transform.h"
#include "scene/elevation_source.h"
#include "scene/entity.h"

namespace gh {

namespace {

Vec3f ReadVec3(const float* p, const char* operation) {
  if (!p) ScriptInputError(std::string(operation) + ": the vector is Null");
  return {p[0], p[1], p[2]};
}

template <class V>
const float* FloatsOf(V* v, float (&buffer)[3], const char* operation) {
  if (!v) ScriptInputError(std::string(operation) + ": the vector is Null");
  buffer[0] = v->x;
  buffer[1] = v->y;
  buffer[2] = v->z;
  return buffer;
}

// Euler angles to a quaternion the way the vector class does it: wrapped modulo 360
// first. The wrapped angles are what a local rotation keeps.
Quatf EulerToQuat(Vec3f& angles) {
  angles = angles.WrappedAngles();
  return Quatf::FromEuler(angles);
}

// Rows of a matrix exchanged so that the given axis (1 = x, 2 = y) takes the place of z;
// the exchange is its own inverse.
void ExchangeAxisRows(Mat4f& m, int axis) {
  Vec3f i = m.I(), j = m.J(), k = m.K();
  Vec3f ni = i, nj = j, nk = k;
  if (axis == 1) {
    nk = i;
    ni = k;
    nj = -j;
  } else if (axis == 2) {
    nk = j;
    nj = k;
    ni = -i;
  } else {
    return;
  }
  m.ix = ni.x, m.iy = ni.y, m.iz = ni.z;
  m.jx = nj.x, m.jy = nj.y, m.jz = nj.z;
  m.kx = nk.x, m.ky = nk.y, m.kz = nk.z;
}

}  // namespace

// ---- Float and vector forms: they only forward to the pointer forms --------------------

int TEntity::SetPositionf(float x, float y, float z, int global) {
  const float p[3] = {x, y, z};
  return SetPosition(p, global);
}
int TEntity::SetPosition_(TVec3* v, int global) {
  float b[3];
  return SetPosition(FloatsOf(v, b, "SetPosition"), global);
}
int TEntity::SetRotationf(float pitch, float yaw, float roll, int global) {
  const float p[3] = {pitch, yaw, roll};
  return SetRotation(p, global);
}
int TEntity::SetRotation_(TVec3* v, int global) {
  float b[3];
  return SetRotation(FloatsOf(v, b, "SetRotation"), global);
}
int TEntity::SetScalef(float x, float y, float z) {
  const float p[3] = {x, y, z};
  return SetScale(p);
}
int TEntity::SetScale_(TVec3* v) {
  float b[3];
  return SetScale(FloatsOf(v, b, "SetScale"));
}
int TEntity::Movef(float x, float y, float z, int unscaled) {
  const float p[3] = {x, y, z};
  return Move(p, unscaled);
}
int TEntity::Move_(TVec3* v, int unscaled) {
  float b[3];
  return Move(FloatsOf(v, b, "Move"), unscaled);
}
int TEntity::Turnf(float pitch, float yaw, float roll, int global) {
  const float p[3] = {pitch, yaw, roll};
  return Turn(p, global);
}
int TEntity::Turn_(TVec3* v, int global) {
  float b[3];
  return Turn(FloatsOf(v, b, "Turn"), global);
}
int TEntity::Translate_(TVec3* v, int global) {
  float b[3];
  return Translate(FloatsOf(v, b, "Translate"), global);
}
int TEntity::Translatef_(float x, float y, float z, int global) {
  const float p[3] = {x, y, z};
  return Translate(p, global);
}
int TEntity::AlignToVector_(TVec3* v, int axis, float rate, float roll) {
  float b[3];
  return AlignToVector(FloatsOf(v, b, "AlignToVector"), axis, rate, roll);
}
int TEntity::AlignToVectorf(float x, float y, float z, int axis, float rate, float roll) {
  const float p[3] = {x, y, z};
  return AlignToVector(p, axis, rate, roll);
}

// ---- Setters ------------------------------------------------------------------------------

int TEntity::SetPosition(const float* p, int global) {
  Vec3f v = ReadVec3(p, "SetPosition");
  RequireWorld("SetPosition");
  RefreshLocalOrientation();
  if (global && parent) {
    Mat4f pm = parent->Matrix();
    v = TransformPoint(v, nullptr, &pm);
  }
  position->Set(v);
  UpdateMatrix(1);
  return 0;
}

int TEntity::SetQuat(const Quatf& q, int global) {
  RequireWorld("SetQuat");
  RefreshLocalOrientation();
  if (global && parent) {
    Mat4f pm = parent->Matrix();
    quaternion = TransformQuat(q, nullptr, &pm);
  } else {
    quaternion = q;
  }
  rotation->Set(quaternion.ToEuler());
  UpdateMatrix(1);
  return 0;
}

int TEntity::SetRotation(const float* p, int global) {
  Vec3f angles = ReadVec3(p, "SetRotation");
  RequireWorld("SetRotation");
  RefreshLocalOrientation();
  if (global && parent) {
    Mat4f pm = parent->Matrix();
    quaternion = TransformQuat(EulerToQuat(angles), nullptr, &pm);
    rotation->Set(quaternion.ToEuler());
  } else {
    quaternion = EulerToQuat(angles);
    rotation->Set(angles);
  }
  UpdateMatrix(1);
  return 0;
}

int TEntity::SetScale(const float* p) {
  Vec3f s = ReadVec3(p, "SetScale");
  RequireWorld("SetScale");
  RefreshLocalOrientation();
  scale->Set(s);
  UpdateMatrix(1);
  return 0;
}

int TEntity::Translate(const float* p, int global) {
  Vec3f d = ReadVec3(p, "Translate");
  RequireWorld("Translate");
  RefreshLocalOrientation();
  if (global) {
    Mat4f pm;
    const Mat4f* to = nullptr;
    if (parent) {
      pm = parent->Matrix();
      to = &pm;
    }
    position->Set(TransformPoint(WorldPosition() + d, nullptr, to));
  } else {
    position->Set(position->Value() + d);
  }
  UpdateMatrix(1);
  return 0;
}

int TEntity::Move(const float* p, int unscaled) {
  Vec3f d = ReadVec3(p, "Move");
  RequireWorld("Move");
  RefreshLocalOrientation();
  Mat4f m = Matrix();
  Mat4f pm;
  const Mat4f* to = nullptr;
  if (parent) {
    pm = parent->Matrix();
    to = &pm;
  }
  if (unscaled) {
    // Along the entity's own direction in world space, by the vector's own length.
    float length = d.Length();
    Vec3f w = TransformNormal(d.Normalized(), &m, nullptr);
    Vec3f t = m.Translation() + w * length;
    mat->tx = t.x, mat->ty = t.y, mat->tz = t.z;
    position->Set(TransformPoint(t, nullptr, to));
  } else {
    // In the entity's own space: its scale multiplies the distance.
    position->Set(position->Value() + TransformVector(d, &m, to));
  }
  UpdateMatrix(1);
  return 0;
}

int TEntity::Turn(const float* p, int global) {
  Vec3f angles = ReadVec3(p, "Turn");
  RequireWorld("Turn");
  RefreshLocalOrientation();
  Quatf q = EulerToQuat(angles);
  Mat4f pm;
  const Mat4f* to = nullptr;
  if (parent) {
    pm = parent->Matrix();
    to = &pm;
  }
  if (global) {
    // About the world axes: the turn follows the current orientation.
    Mat4f m = Matrix();
    Vec3f s = m.Scale();
    m = Mat4f::FromRotation(q).Times(m.Normalized());
    quaternion = m.Rotation2().Normalized();
    if (to) quaternion = TransformQuat(quaternion, nullptr, to);
    rotation->Set(quaternion.ToEuler());
    m.ix *= s.x, m.iy *= s.x, m.iz *= s.x;
    m.jx *= s.y, m.jy *= s.y, m.jz *= s.y;
    m.kx *= s.z, m.ky *= s.z, m.kz *= s.z;
    mat->Set(m);
  } else {
    // About the entity's own axes: the turn comes first, then the world rotation.
    Quatf c = Matrix().Rotation().Normalized();
    quaternion = q.Times(c).Normalized();
    if (to) quaternion = TransformQuat(quaternion, nullptr, to);
    rotation->Set(quaternion.ToEuler());
  }
  UpdateMatrix(1);
  return 0;
}

int TEntity::AlignToVector(const float* p, int axis, float rate, float roll) {
  Vec3f v = ReadVec3(p, "AlignToVector");
  RequireWorld("AlignToVector");
  RefreshLocalOrientation();
  rate = Min(1.0f, rate);
  // These angles point the z axis along v.
  float pitch = static_cast<float>(ATan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z)));
  float yaw = static_cast<float>(ATan2(-v.x, v.z));
  mat->Set(Matrix().Normalized());
  if (rate == 1.0f) {
    SetRotationf(pitch, yaw, roll, 1);
  } else {
    Mat4f m = Matrix();
    ExchangeAxisRows(m, axis);
    mat->Set(m);
    Vec3f target{pitch, yaw, roll};
    quaternion = m.Rotation().Slerp(EulerToQuat(target), rate);
    Vec3f e = quaternion.ToEuler();
    SetRotationf(e.x, e.y, e.z, 1);
  }
  if (axis == 3) return 0;
  // The matrix keeps the exchanged rows; the local values follow it.
  Mat4f m = Matrix();
  ExchangeAxisRows(m, axis);
  mat->Set(m);
  Mat4f pm;
  const Mat4f* to = nullptr;
  if (parent) {
    pm = parent->Matrix();
    to = &pm;
  }
  quaternion = TransformQuat(m.Rotation(), nullptr, to);
  rotation->Set(quaternion.ToEuler());
  DoUpdateMatrixStuff();
  UpdateChildren();
  return 0;
}

int TEntity::Point(TEntity* targetEntity, int axis, float rate, float roll) {
  if (!targetEntity) ScriptInputError("Point: the target entity is Null");
  Vec3f d = targetEntity->WorldPosition() - WorldPosition();
  return AlignToVector(d.data(), axis, rate, roll);
}

int TEntity::CopyOrientation(TEntity* source) {
  if (!source) ScriptInputError("CopyOrientation: the source entity is Null");
  source->RefreshLocalOrientation();
  RefreshLocalOrientation();  // all of it is written below
  position->Set(source->position->Value());
  rotation->Set(source->rotation->Value());
  quaternion = source->quaternion;
  scale->Set(source->scale->Value());
  mat->Set(source->Matrix());
  return 0;
}

int TEntity::AlignToTerrain(ElevationSource* terrain) {
  if (!terrain) ScriptInputError("AlignToTerrain: the terrain is Null");
  RequireWorld("AlignToTerrain");
  Vec3f t = WorldPosition();
  float h = terrain->GetElevation(t.x, t.z);
  if (std::fabs(h - t.y) > 0.01f) SetPositionf(t.x, h, t.z, 1);
  return 0;
}

int TEntity::SetOrder(int newOrder, int recursive) {
  order = newOrder;
  if (recursive) {
    for (Object* o : Kids()) static_cast<TEntity*>(o)->SetOrder(newOrder, 1);
  }
  return 0;
}

}  // namespace gh

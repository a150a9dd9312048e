/*
 * Adapts the math library's transforms to entity frames. Each entity becomes a Frame that holds a
 * copy of its matrix, or no matrix for world space. Each object form checks its argument, unwraps
 * the value, transforms it and returns a new object.
 */
#include "scene/space_transforms.h"

#include "math/space_transform.h"
#include "scene/entity.h"

namespace gh {

namespace {

// The matrix of an entity frame; nullptr for world space.
struct Frame {
  // Copying the matrix lets p point at storage that lives as long as the temporary Frame in each
  // call.
  explicit Frame(TEntity* e) {
    if (e) {
      m = e->Matrix();
      p = &m;
    }
  }
  Mat4f m;
  const Mat4f* p = nullptr;
};

template <class T>
T& Require(T* o, const char* function) {
  if (!o) ScriptInputError(std::string(function) + ": the argument is Null");
  return *o;
}

Ref<TVec3> NewVec3(const Vec3f& v) { return New<TVec3>(v); }

}  // namespace

Vec3f TFormPoint(const Vec3f& p, TEntity* from, TEntity* to) { return TransformPoint(p, Frame(from).p, Frame(to).p); }

Vec3f TFormVector(const Vec3f& v, TEntity* from, TEntity* to) {
  return TransformVector(v, Frame(from).p, Frame(to).p);
}

Quatf TFormQuat(const Quatf& q, TEntity* from, TEntity* to) { return TransformQuat(q, Frame(from).p, Frame(to).p); }

Ref<TVec3> TFormPoint(TVec3* point, TEntity* from, TEntity* to) {
  return NewVec3(TFormPoint(Require(point, "TFormPoint").Value(), from, to));
}

Ref<TVec3> TFormVector(TVec3* vector, TEntity* from, TEntity* to) {
  return NewVec3(TFormVector(Require(vector, "TFormVector").Value(), from, to));
}

Ref<TVec3> TFormNormal(TVec3* normal, TEntity* from, TEntity* to) {
  return NewVec3(TFormVector(Require(normal, "TFormNormal").Value(), from, to).Normalized());
}

Ref<TQuat> TFormQuat(TQuat* q, TEntity* from, TEntity* to, TQuat*) {
  Quatf r = TFormQuat(Require(q, "TFormQuat").Value(), from, to);
  return New<TQuat>(r);
}

Ref<TPlane> TFormPlane(TPlane* plane, TEntity* from, TEntity* to) {
  Planef p = Require(plane, "TFormPlane").Value();
  Vec3f o = TFormPoint(Vec3f{}, from, to);
  Vec3f n = TFormVector(p.Normal(), from, to);
  // If the origin lands at (0,3,0) and the normal carries to (0,1,0), a plane with d 2 gets d -(3
  // + 2) = -5.
  float d = -(n.Dot(o) + p.d);
  plane->Set(Planef{n.x, n.y, n.z, d});
  return New<TPlane>(Planef{n.x, n.y, n.z, d});
}

}  // namespace gh

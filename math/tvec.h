#pragma once
// Script-visible vectors TVec2, TVec3 (script name Vec3) and TVec4, reference-counted
// objects over the value vectors of math/vector.h. Nearly every operation returns a new
// object the caller may keep and change; operations with a result argument write into
// it, or into a new object when it is Null, and return the object written.
//
// Vec2/Vec3/Vec4 build them with the construction rule: an omitted (NaN) component takes
// the value of the one before it, so from C++ Vec3(1) is (1, 1, 1). Scripts pass 0 for
// missing arguments, so the script call Vec3(1) is (1, 0, 0).
#include <limits>
#include <string>

#include "math/vector.h"
#include "platform/object.h"

namespace gh {

class TMat4;
class TQuat;
class TVec2;
class TVec3;
class TVec4;

inline constexpr float kOmitted = std::numeric_limits<float>::quiet_NaN();

Ref<TVec2> Vec2(float x, float y = kOmitted);
Ref<TVec3> Vec3(float x, float y = kOmitted, float z = kOmitted);
Ref<TVec4> Vec4(float x, float y = kOmitted, float z = kOmitted, float w = kOmitted);
// Vec3(v.x, v.y, v.z) with the construction rule, for results the engine describes as
// built by Vec3.
Ref<TVec3> Vec3From(const Vec3f& v);

class TVec2 : public Object {
  GH_OBJECT(TVec2, Object)
public:
  float x = 0, y = 0;

  TVec2() = default;
  explicit TVec2(const Vec2f& v) : x(v.x), y(v.y) {}
  Vec2f Value() const { return {x, y}; }
  void Set(const Vec2f& v) { x = v.x, y = v.y; }

  std::string ToString() override;
  virtual Ref<TVec2> copy();
  virtual float Length();
  // A new unit vector, (0, 0) for a zero length.
  virtual Ref<TVec2> Normalize();
};

class TVec3 : public Object {
  GH_OBJECT(TVec3, Object)
public:
  float x = 0, y = 0, z = 0;

  TVec3() = default;
  explicit TVec3(const Vec3f& v) : x(v.x), y(v.y), z(v.z) {}
  Vec3f Value() const { return {x, y, z}; }
  void Set(const Vec3f& v) { x = v.x, y = v.y, z = v.z; }

  // "x,y,z" with each number as "%#.9g".
  std::string ToString() override;
  // -1 as soon as a component is smaller, else 1 as soon as one is larger, else 0
  // (not a total order). Anything that is not a vector gives 1: unequal, never less.
  int Compare(Object* other) override;

  virtual Ref<TVec3> Copy();
  virtual Ref<TVec2> xy();
  virtual Ref<TVec2> xz();
  // The rotation whose k row points along this vector.
  virtual Ref<TMat4> ToMat4();
  virtual Ref<TVec2> zy();
  // (x, y, z, 1).
  virtual Ref<TVec4> ToVec4();
  virtual std::string ToField();
  // Reads "x,y,z"; anything but exactly three pieces raises "Format error". Returns this.
  virtual TVec3* FromField(const std::string& text);
  virtual int GetMainAxis();
  virtual float* Pointer();
  virtual float Length();
  virtual float Dot(TVec3* a);
  // The negated vector (not the reciprocal).
  virtual Ref<TVec3> Inverse();
  virtual Ref<TVec3> Reciprocal();
  // Writes the unit vector into result (new when Null) and returns it. A zero or NaN
  // length returns a new zero vector and leaves result untouched.
  virtual Ref<TVec3> Normalize(TVec3* result = nullptr);
  virtual Ref<TVec3> Scale(float f);
  virtual float DistanceTo(TVec3* a);
  virtual Ref<TVec3> Plus(TVec3* a);
  virtual Ref<TVec3> Minus(TVec3* a);
  virtual Ref<TVec3> Times(TVec3* a);
  virtual Ref<TVec3> DividedBy(TVec3* a);
  virtual Ref<TVec3> Cross(TVec3* a);
  virtual Ref<TVec3> Blend(TVec3* a, float t, TVec3* result = nullptr);
  // Reads this vector as Euler angles (pitch, yaw, roll); wraps its own components
  // modulo 360 in place first.
  virtual Ref<TQuat> ToQuat();
  static Ref<TVec3> FromQuat(TQuat* q);
  virtual int IsNull(float value);
};

class TVec4 : public Object {
  GH_OBJECT(TVec4, Object)
public:
  float x = 0, y = 0, z = 0, w = 0;

  TVec4() = default;
  explicit TVec4(const Vec4f& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
  Vec4f Value() const { return {x, y, z, w}; }
  void Set(const Vec4f& v) { x = v.x, y = v.y, z = v.z, w = v.w; }

  std::string ToString() override;
  virtual Ref<TVec4> Cross(TVec4* a);
  virtual Ref<TVec4> Copy();
  virtual float Dot(TVec4* a);
  // Up to four comma-separated numbers; an empty or missing piece gives 1 (so "" is
  // (1, 1, 1, 1) and "1,0,0" is (1, 0, 0, 1)).
  static Ref<TVec4> FromString(const std::string& text);
  virtual Ref<TVec3> ToVec3();
  virtual Ref<TVec3> xyz();
  virtual Ref<TVec4> Plus(TVec4* a);
  virtual Ref<TVec4> Times(TVec4* a);
  virtual float* Pointer();
};

}  // namespace gh

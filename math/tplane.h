#pragma once
// TPlane: script-visible plane (nx, ny, nz, d): the points p with n·p + d = 0, positive
// side along the normal. The value form is Planef of math/plane.h. TFace derives from it.
#include <string>

#include "math/plane.h"
#include "platform/object.h"

namespace gh {

class TLine;
class TVec3;

class TPlane : public Object {
  GH_OBJECT(TPlane, Object)
public:
  float nx = 0, ny = 0, nz = 0, d = 0;

  TPlane() = default;
  explicit TPlane(const Planef& p) : nx(p.nx), ny(p.ny), nz(p.nz), d(p.d) {}
  Planef Value() const { return {nx, ny, nz, d}; }
  void Set(const Planef& p) { nx = p.nx, ny = p.ny, nz = p.nz, d = p.d; }

  // "Plane(nx,ny,nz,d)".
  std::string ToString() override;
  virtual Ref<TPlane> Copy();
  // 0, 1 or 2 (ties to the later axis); TVec3::GetMainAxis is 1-based with other ties.
  virtual int MajorAxis();
  virtual Ref<TVec3> SolveX(TVec3* p);
  virtual Ref<TVec3> SolveY(TVec3* p);
  virtual Ref<TVec3> SolveZ(TVec3* p);
  // Negates the plane in place (Inverse returns a new negated plane).
  virtual int Invert();
  virtual Ref<TPlane> Inverse();
  virtual Ref<TVec3> Normal();
  virtual Ref<TPlane> Normalize();
  virtual float t_IntersectLine(TLine* line);
  // The segment p0–p1: 1 and the crossing point written into out on a hit, else 0. A
  // Null out still gives the answer.
  virtual int IntersectsRay(TVec3* p0, TVec3* p1, TVec3* out);
  virtual Ref<TVec3> IntersectsLine(TLine* line);
  virtual float DistanceToPoint(TVec3* p);
  static Ref<TPlane> FromPointNormal(TVec3* point, TVec3* normal, TPlane* result = nullptr);
  static Ref<TPlane> FromTriangle(TVec3* a, TVec3* b, TVec3* c);
  static Ref<TPlane> Ground();
};

Ref<TPlane> Plane(float nx, float ny, float nz, float d);

}  // namespace gh

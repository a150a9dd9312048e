#pragma once
// The space transforms on the script-visible classes (value forms in
// math/space_transform.h). from and to are matrices or Null for world space; the result
// argument is written (a new vector when Null) and returned.
#include <vector>

#include "platform/object.h"

namespace gh {

class TMat4;
class TPlane;
class TQuat;
class TVec3;

Ref<TVec3> TransformPoint(TVec3* p, TMat4* from, TMat4* to, TVec3* result = nullptr);
Ref<TVec3> TransformVector(TVec3* v, TMat4* from, TMat4* to, TVec3* result = nullptr);
// TransformVector, then normalised in place (a zero result stays zero).
Ref<TVec3> TransformNormal(TVec3* n, TMat4* from, TMat4* to, TVec3* result = nullptr);
Ref<TQuat> TransformQuat(TQuat* q, TMat4* from, TMat4* to);
// 1 when p lies on no plane's positive side; an empty array gives 1 and Null entries
// (clip slots left empty) constrain nothing.
int PointInsidePlanes(const std::vector<Ref<TPlane>>& planes, TVec3* p);

}  // namespace gh

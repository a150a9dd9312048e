/*
 * Converts the interface's 16-float matrices into Bullet transforms and keeps sizes and indices in
 * range. ToTransform and Decompose both read through ToAffine and replace the basis with
 * Orthonormalized's rotation; Decompose first takes each column's length as that axis's scale.
 */
#include "physics/layer/layer_common.h"

namespace gh::phys {

btTransform ToAffine(const float* m) {
  btTransform t;
  t.setFromOpenGLMatrix(m);
  return t;
}

btMatrix3x3 Orthonormalized(const btMatrix3x3& basis) {
  btVector3 i = basis.getColumn(0);
  btVector3 j = basis.getColumn(1);
  const btScalar tiny = btScalar(1e-12);
  // A first axis under 1e-6 long, or NaN (which fails the comparison), gives the identity.
  if (!(i.length2() >= tiny)) return btMatrix3x3::getIdentity();
  i.normalize();
  j -= i * i.dot(j);
  if (!(j.length2() >= tiny)) {
    // The second axis is missing: take any perpendicular one.
    btVector3 k;
    // btPlaneSpace1 sets j perpendicular to i; its k is unused, since k is rebuilt below as i × j.
    btPlaneSpace1(i, j, k);
  }
  j.normalize();
  const btVector3 k = i.cross(j);
  return btMatrix3x3(i.x(), j.x(), k.x(), i.y(), j.y(), k.y(), i.z(), j.z(), k.z());
}

btTransform ToTransform(const float* m) {
  const btTransform affine = ToAffine(m);
  return btTransform(Orthonormalized(affine.getBasis()), affine.getOrigin());
}

void Decompose(const btTransform& affine, btTransform& rigid, btVector3& scale) {
  const btMatrix3x3& b = affine.getBasis();
  scale = btVector3(SanitizeSize(b.getColumn(0).length()), SanitizeSize(b.getColumn(1).length()),
                    SanitizeSize(b.getColumn(2).length()));
  rigid = btTransform(Orthonormalized(b), affine.getOrigin());
}

float SanitizeSize(float v) {
  if (!std::isfinite(v)) return kMinSize;
  v = std::fabs(v);
  // For example, -0.0002 becomes 0.0002, then kMinSize.
  return v < kMinSize ? kMinSize : (v > kMaxExtent ? kMaxExtent : v);
}

int ClampedIndex(btScalar v, int last) {
  const btScalar f = std::floor(v);
  // NaN fails f > 0, so it gives 0.
  if (!(f > 0)) return 0;
  if (f >= btScalar(last)) return last;
  return static_cast<int>(f);
}

}  // namespace gh::phys

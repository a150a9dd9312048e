/*
 * Implements the value matrix formulas over named fields. Rows i, j and k map the axes and t
 * translates, so each method expands its product term by term. Times is the full 4x4 product,
 * while MultiplyAffine is the affine product used when composing factors. Inverse, TimesNormal and
 * TimesPlane build on the cofactors of the 3x3 part. The yaw, pitch and roll writers take degrees
 * through math/degrees.h.
 */
#include "math/matrix.h"

#include <cmath>

#include "math/degrees.h"

namespace gh {

Mat4f Mat3f::ToMat4() const {
  Mat4f m;
  m.ix = ix, m.iy = iy, m.iz = iz;
  m.jx = jx, m.jy = jy, m.jz = jz;
  m.kx = kx, m.ky = ky, m.kz = kz;
  m.tw = 1;
  return m;
}

Mat4f Mat4f::Identity() {
  Mat4f m;
  m.ix = m.jy = m.kz = m.tw = 1;
  return m;
}

Vec4f Mat4f::Row(int n) const {
  switch (n) {
    case 0: return {ix, iy, iz, iw};
    case 1: return {jx, jy, jz, jw};
    case 2: return {kx, ky, kz, kw};
    default: return {tx, ty, tz, tw};
  }
}

float Mat4f::Determinant() const {
  // The determinant is expanded along row i. For example, a scale of (2,3,4) gives 2·(3·4 − 0) =
  // 24.
  return ix * (jy * kz - jz * ky) - iy * (jx * kz - jz * kx) + iz * (jx * ky - jy * kx);
}

Mat4f Mat4f::Times(const Mat4f& b) const {
  // Each row of b mapped by this matrix: r.x·i + r.y·j + r.z·k + r.w·t.
  auto map = [this](float x, float y, float z, float w, float& ox, float& oy, float& oz, float& ow) {
    ox = x * ix + y * jx + z * kx + w * tx;
    oy = x * iy + y * jy + z * ky + w * ty;
    oz = x * iz + y * jz + z * kz + w * tz;
    // The w column takes part in this product, so projection matrices compose through Times,
    // unlike through MultiplyAffine.
    ow = x * iw + y * jw + z * kw + w * tw;
  };
  Mat4f r;
  map(b.ix, b.iy, b.iz, b.iw, r.ix, r.iy, r.iz, r.iw);
  map(b.jx, b.jy, b.jz, b.jw, r.jx, r.jy, r.jz, r.jw);
  map(b.kx, b.ky, b.kz, b.kw, r.kx, r.ky, r.kz, r.kw);
  map(b.tx, b.ty, b.tz, b.tw, r.tx, r.ty, r.tz, r.tw);
  return r;
}

Vec3f Mat4f::TimesPoint(const Vec3f& p) const {
  return {p.x * ix + p.y * jx + p.z * kx + tx, p.x * iy + p.y * jy + p.z * ky + ty,
          p.x * iz + p.y * jz + p.z * kz + tz};
}

Vec3f Mat4f::TimesVector(const Vec3f& v) const {
  return {v.x * ix + v.y * jx + v.z * kx, v.x * iy + v.y * jy + v.z * ky, v.x * iz + v.y * jz + v.z * kz};
}

Vec3f Mat4f::TimesNormal(const Vec3f& n) const {
  // Dotting n with the rows of the inverse applies the inverse transpose. For example, a scale of
  // (2,1,1) maps the normal (1,0,0) to (0.5,0,0).
  Mat4f inv = Inverse();
  return {inv.I().Dot(n), inv.J().Dot(n), inv.K().Dot(n)};
}

Planef Mat4f::TimesPlane(const Planef& p) const {
  Mat4f inv = Inverse();
  // The plane is treated as the 4-vector (n, d) and is multiplied by the inverse's rows, that is,
  // by its transpose. The product scales n, so the result is normalised before it is returned.
  Vec4f pv{p.nx, p.ny, p.nz, p.d};
  Planef r{inv.Row(0).Dot(pv), inv.Row(1).Dot(pv), inv.Row(2).Dot(pv), inv.Row(3).Dot(pv)};
  return r.Normalized();
}

Linef Mat4f::TimesLine(const Linef& l) const {
  // Mapping both end points keeps t = 0 and t = 1 on the images of the origin and the end.
  return Linef::FromEndPoints(TimesPoint(l.origin), TimesPoint(l.EndPoint()));
}

Mat4f Mat4f::Inverse() const {
  // Each entry below is a cofactor times e, laid out transposed, so r's 3x3 part is the adjugate
  // divided by the determinant.
  float e = 1 / Determinant();
  Mat4f r;
  r.ix = e * (jy * kz - jz * ky);
  r.iy = -e * (iy * kz - iz * ky);
  r.iz = e * (iy * jz - iz * jy);
  r.jx = -e * (jx * kz - jz * kx);
  r.jy = e * (ix * kz - iz * kx);
  r.jz = -e * (ix * jz - iz * jx);
  r.kx = e * (jx * ky - jy * kx);
  r.ky = -e * (ix * ky - iy * kx);
  r.kz = e * (ix * jy - iy * jx);
  // The new translation is −t mapped by the inverse 3x3 part. For example, a translation of
  // (1,2,3) with an identity 3x3 part gives (−1,−2,−3).
  r.tx = -(tx * r.ix + ty * r.jx + tz * r.kx);
  r.ty = -(tx * r.iy + ty * r.jy + tz * r.ky);
  r.tz = -(tx * r.iz + ty * r.jz + tz * r.kz);
  r.iw = r.jw = r.kw = 0;
  r.tw = 1;
  return r;
}

Mat4f Mat4f::MyInverse() const {
  // The transpose also moves tx, ty and tz into the w column, which the next line resets.
  Mat4f r = Transpose();
  r.iw = r.jw = r.kw = 0;
  r.tw = 1;
  // This is the same −(tx·i + ty·j + tz·k) that Inverse computes, here taken over the transposed
  // rows.
  Vec3f t = -(r.I() * tx + r.J() * ty + r.K() * tz);
  r.tx = t.x, r.ty = t.y, r.tz = t.z;
  return r;
}

Mat4f Mat4f::Transpose() const {
  Mat4f r;
  r.ix = ix, r.iy = jx, r.iz = kx, r.iw = tx;
  r.jx = iy, r.jy = jy, r.jz = ky, r.jw = ty;
  r.kx = iz, r.ky = jz, r.kz = kz, r.kw = tz;
  r.tx = iw, r.ty = jw, r.tz = kw, r.tw = tw;
  return r;
}

Mat4f Mat4f::Cofactor() const {
  Mat4f r;
  r.ix = jy * kz - jz * ky;
  r.iy = -(jx * kz - jz * kx);
  r.iz = jx * ky - jy * kx;
  r.jx = -(iy * kz - iz * ky);
  r.jy = ix * kz - iz * kx;
  r.jz = -(ix * ky - iy * kx);
  r.kx = iy * jz - iz * jy;
  r.ky = -(ix * jz - iz * jx);
  r.kz = ix * jy - iy * jx;
  return r;
}

void Mat4f::SelfNormalize() {
  auto scale = [](float& x, float& y, float& z) {
    float l = std::sqrt(x * x + y * y + z * z);
    if (l != 0) x /= l, y /= l, z /= l;
  };
  scale(ix, iy, iz);
  scale(jx, jy, jz);
  scale(kx, ky, kz);
  iw = jw = kw = 0;
  tw = 1;
}

Mat4f Mat4f::Normalized() const {
  Mat4f r;
  // r starts all zero, so iw, jw and kw come out 0 whatever this matrix holds.
  Vec3f i = I().Normalized(), j = J().Normalized(), k = K().Normalized();
  r.ix = i.x, r.iy = i.y, r.iz = i.z;
  r.jx = j.x, r.jy = j.y, r.jz = j.z;
  r.kx = k.x, r.ky = k.y, r.kz = k.z;
  r.tx = tx, r.ty = ty, r.tz = tz, r.tw = 1;
  return r;
}

Quatf Mat4f::Rotation() const {
  Mat4f m = *this;
  // The scale has to be removed first, because Rotation2 reads the 3x3 entries as they stand.
  m.SelfNormalize();
  return m.Rotation2();
}

Quatf Mat4f::Rotation2() const {
  // The largest of the four terms keeps the square root well away from zero; ties keep
  // the earlier term.
  float s[4] = {ix + jy + kz, ix - jy - kz, jy - ix - kz, kz - ix - jy};
  // For the identity, s = {3, −1, −1, −1}, so branch 0 is chosen, r = 0.5·sqrt(4) = 1 and m =
  // 0.25, which gives (0, 0, 0, 1).
  int branch = 0;
  for (int n = 1; n < 4; ++n)
    if (s[n] > s[branch]) branch = n;
  // r is the component fixed by the branch (w for branch 0). It is computed in double and narrowed
  // only once.
  double r = 0.5 * std::sqrt(static_cast<double>(s[branch]) + 1);
  double m = 0.25 / r;
  auto f = [m](float v) { return static_cast<float>(v * m); };
  float rf = static_cast<float>(r);
  switch (branch) {
    case 0: return {f(ky - jz), f(iz - kx), f(jx - iy), rf};
    case 1: return {rf, f(iy + jx), f(kx + iz), f(ky - jz)};
    case 2: return {f(iy + jx), rf, f(jz + ky), f(iz - kx)};
    default: return {-f(kx + iz), -f(jz + ky), -rf, f(iy - jx)};
  }
}

void Mat4f::WriteRotation3x3(const Quatf& q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  // Applies the rotation formula for a quaternion, with q used as given.
  ix = 1 - 2 * (y * y + z * z);
  iy = 2 * (x * y - z * w);
  iz = 2 * (x * z + y * w);
  jx = 2 * (x * y + z * w);
  jy = 1 - 2 * (x * x + z * z);
  jz = 2 * (y * z - x * w);
  kx = 2 * (x * z - y * w);
  ky = 2 * (y * z + x * w);
  kz = 1 - 2 * (x * x + y * y);
}

void Mat4f::WriteYaw(float a) {
  float c = static_cast<float>(Cos(a)), s = static_cast<float>(Sin(a));
  // With a = 90, c = 0 and s = 1, so i becomes (0,0,1) and +x maps onto +z. Entries that are not
  // named keep their values, so FromYaw starts from a zero matrix.
  ix = c, iz = s, jy = 1, kx = -s, kz = c, tw = 1;
}

void Mat4f::WritePitch(float a) {
  float c = static_cast<float>(Cos(a)), s = static_cast<float>(Sin(a));
  ix = 1, jy = c, jz = s, ky = -s, kz = c, tw = 1;
}

void Mat4f::WriteRoll(float a) {
  float c = static_cast<float>(Cos(a)), s = static_cast<float>(Sin(a));
  ix = c, iy = s, jx = -s, jy = c, kz = 1, tw = 1;
}

void Mat4f::MakeRotation(const Quatf& q) {
  // WriteRotation3x3 leaves iw, jw and kw alone, so those three keep their earlier values here.
  WriteRotation3x3(q);
  tx = ty = tz = 0;
  tw = 1;
}

void Mat4f::MakeScale(const Vec3f& s) {
  ix = s.x, iy = 0, iz = 0;
  jx = 0, jy = s.y, jz = 0;
  kx = 0, ky = 0, kz = s.z;
  tx = ty = tz = 0;
  tw = 1;
}

void Mat4f::MakeTranslation(const Vec3f& v) {
  ix = 1, iy = 0, iz = 0;
  jx = 0, jy = 1, jz = 0;
  kx = 0, ky = 0, kz = 1;
  tx = v.x, ty = v.y, tz = v.z;
  tw = 1;
}

void Mat4f::MakeTransRotScale(const Vec3f& p, const Quatf& q, const Vec3f& s) {
  Mat4f r;
  r.WriteRotation3x3(q);
  // Each axis row is multiplied by its own scale component, so the scale acts on a point before
  // the rotation does.
  ix = r.ix * s.x, iy = r.iy * s.x, iz = r.iz * s.x;
  jx = r.jx * s.y, jy = r.jy * s.y, jz = r.jz * s.y;
  kx = r.kx * s.z, ky = r.ky * s.z, kz = r.kz * s.z;
  iw = jw = kw = 0;
  tx = p.x, ty = p.y, tz = p.z, tw = 1;
}

Mat4f Mat4f::FromTranslation(const Vec3f& v) {
  Mat4f m = Identity();
  m.tx = v.x, m.ty = v.y, m.tz = v.z;
  return m;
}

Mat4f Mat4f::FromScale(const Vec3f& s) {
  Mat4f m;
  m.ix = s.x, m.jy = s.y, m.kz = s.z, m.tw = 1;
  return m;
}

Mat4f Mat4f::FromUniformScale(float f) {
  Mat4f m;
  m.ix = m.jy = m.kz = f;
  m.tw = 1;
  return m;
}

Mat4f Mat4f::FromRotation(const Quatf& q) {
  Mat4f m;
  m.WriteRotation3x3(q);
  m.tw = 1;
  return m;
}

Mat4f Mat4f::FromTransRotScale(const Vec3f& p, const Quatf& q, const Vec3f& s) {
  Mat4f tr, out;
  // Composing T·R first and then multiplying by S means S acts on points first.
  MultiplyAffine(FromTranslation(p), FromRotation(q), tr);
  MultiplyAffine(tr, FromScale(s), out);
  return out;
}

Mat4f Mat4f::FromYaw(float a) {
  Mat4f m;
  m.WriteYaw(a);
  return m;
}

Mat4f Mat4f::FromPitch(float a) {
  Mat4f m;
  m.WritePitch(a);
  return m;
}

Mat4f Mat4f::FromRoll(float a) {
  Mat4f m;
  m.WriteRoll(a);
  return m;
}

Mat4f Mat4f::FromYawPitchRoll(float yaw, float pitch, float roll) {
  // Angles that are exactly zero are skipped. When none are left the identity is returned instead
  // of the all-zero default.
  bool any = false;
  Mat4f m;
  auto apply = [&](const Mat4f& factor) {
    // Each new factor multiplies on the right, so it acts on points before the earlier factors do.
    m = any ? m.Times(factor) : factor;
    any = true;
  };
  if (yaw != 0) apply(FromYaw(yaw));
  if (pitch != 0) apply(FromPitch(pitch));
  if (roll != 0) apply(FromRoll(roll));
  return any ? m : Identity();
}

Mat4f Mat4f::FromDirection(const Vec3f& dir, const Vec3f* up, Mat4f base) {
  Vec3f u = up ? *up : Vec3f{0, 1, 0};
  Vec3f k = dir.Normalized();
  // With up (0,1,0) and dir (0,0,1), i = (1,0,0) and j = k × i = (0,1,0).
  Vec3f i = u.Normalized().Cross(k).Normalized();
  Vec3f j = k.Cross(i).Normalized();
  base.ix = i.x, base.iy = i.y, base.iz = i.z;
  base.jx = j.x, base.jy = j.y, base.jz = j.z;
  base.kx = k.x, base.ky = k.y, base.kz = k.z;
  base.tw = 1;
  return base;
}

Mat4f Mat4f::FromDir(const Vec3f& dir, int axis) {
  // For dir (0,0,1) both angles come out as −0, which compares equal to 0. FromYawPitchRoll
  // therefore returns the identity, whose k row already points along dir.
  float pitch = static_cast<float>(ATan2(-dir.y, std::sqrt(dir.x * dir.x + dir.z * dir.z)));
  float yaw = static_cast<float>(ATan2(-dir.x, dir.z));
  Mat4f m = FromYawPitchRoll(yaw, pitch, 0);
  Mat4f r = m;
  if (axis == 1) {
    // i along dir: i and k swap, j turns over to keep the frame right.
    r.ix = m.kx, r.iy = m.ky, r.iz = m.kz, r.iw = m.kw;
    r.kx = m.ix, r.ky = m.iy, r.kz = m.iz, r.kw = m.iw;
    r.jx = -m.jx, r.jy = -m.jy, r.jz = -m.jz, r.jw = -m.jw;
  } else if (axis == 2) {
    // The j and k rows swap and i is negated. Two row changes keep the sign of the determinant, so
    // the frame keeps its handedness.
    r.jx = m.kx, r.jy = m.ky, r.jz = m.kz, r.jw = m.kw;
    r.kx = m.jx, r.ky = m.jy, r.kz = m.jz, r.kw = m.jw;
    r.ix = -m.ix, r.iy = -m.iy, r.iz = -m.iz, r.iw = -m.iw;
  }
  return r;
}

Mat4f Mat4f::FromOrtho(float l, float r, float b, float t, float n, float f) {
  Mat4f m;
  // Maps x from [l, r] onto [−1, 1]. For example, l = 0 and r = 4 give ix = 0.5 and tx = −1.
  m.ix = 2 / (r - l);
  m.tx = -(r + l) / (r - l);
  m.jy = 2 / (t - b);
  m.ty = -(t + b) / (t - b);
  m.kz = 2 / (f - n);
  m.tz = -(f + n) / (f - n);
  m.tw = 1;
  return m;
}

Mat4f Mat4f::FromFrustum(float l, float r, float b, float t, float n, float f) {
  Mat4f m;
  m.ix = 2 * n / (r - l);
  m.jy = 2 * n / (t - b);
  m.kx = (r + l) / (r - l);
  m.ky = (t + b) / (t - b);
  m.kz = (f + n) / (f - n);
  // With kw = 1 and tw = 0, the output w equals the point's z, which supplies the perspective
  // divide.
  m.kw = 1;
  // For example, n = 1 and f = 3 give kz = 2 and tz = −3, so a point at z = 1 gets depth (2 − 3)/1
  // = −1.
  m.tz = -2 * n * f / (f - n);
  m.tw = 0;
  return m;
}

Mat4f Mat4f::FromInfiniteFrustum(float l, float r, float b, float t, float n) {
  const float eps = 0.001f;
  Mat4f m;
  m.ix = 2 * n / (r - l);
  m.jy = 2 * n / (t - b);
  m.kx = (r + l) / (r - l);
  m.ky = (t + b) / (t - b);
  // For example, n = 1 and z = 2 give depth (0.999·2 − 0.999)/2 = 0.4995. The tz/z term fades as z
  // grows.
  m.kz = 1 - eps;
  m.kw = 1;
  m.tz = n * (eps - 1);
  m.tw = 0;
  return m;
}

Mat4f Mat4f::Interpolate(const Mat4f& a, const Mat4f& b, float t) {
  // Entries are blended one by one, so rows are not kept unit length. Halfway between the identity
  // and a 90° yaw, the i row is (0.5, 0, 0.5), whose length is about 0.707.
  auto mix = [t](float x, float y) { return x * (1 - t) + y * t; };
  Mat4f r;
  r.ix = mix(a.ix, b.ix), r.iy = mix(a.iy, b.iy), r.iz = mix(a.iz, b.iz);
  r.jx = mix(a.jx, b.jx), r.jy = mix(a.jy, b.jy), r.jz = mix(a.jz, b.jz);
  r.kx = mix(a.kx, b.kx), r.ky = mix(a.ky, b.ky), r.kz = mix(a.kz, b.kz);
  r.tx = mix(a.tx, b.tx), r.ty = mix(a.ty, b.ty), r.tz = mix(a.tz, b.tz);
  r.iw = r.jw = r.kw = 0;
  r.tw = 1;
  return r;
}

void MultiplyAffine(const Mat4f& a, const Mat4f& b, Mat4f& out) {
  auto map = [&a](float x, float y, float z, float& ox, float& oy, float& oz) {
    ox = x * a.ix + y * a.jx + z * a.kx;
    oy = x * a.iy + y * a.jy + z * a.ky;
    oz = x * a.iz + y * a.jz + z * a.kz;
  };
  Mat4f r = out;  // out may alias a or b
  map(b.ix, b.iy, b.iz, r.ix, r.iy, r.iz);
  map(b.jx, b.jy, b.jz, r.jx, r.jy, r.jz);
  map(b.kx, b.ky, b.kz, r.kx, r.ky, r.kz);
  map(b.tx, b.ty, b.tz, r.tx, r.ty, r.tz);
  // The t row was mapped by a's 3x3 part only. Adding a's translation finishes mapping b's
  // translation as a point.
  r.tx += a.tx, r.ty += a.ty, r.tz += a.tz;
  r.tw = 1;
  out = r;
}

}  // namespace gh

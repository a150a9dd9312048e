// TSurface normals from the triangles, and tangents and binormals from the positions
// and the first texture-coordinate set.
#include <cmath>
#include <cstring>
#include <vector>

#include "assets/surface.h"
#include "foundation/log.h"

namespace gh {

namespace {

// Vertices grouped by exact position: 0 and -0 are one key, nothing is tolerated. An
// open-addressing table over the bit patterns; each key owns one accumulator.
class PositionKeys {
public:
  explicit PositionKeys(int expected) {
    size_t capacity = 16;
    while (capacity < size_t(expected) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  // The accumulator of the position, made when insert is true; -1 when absent.
  int Find(const Vec3f& p, bool insert) {
    const Key k = KeyOf(p);
    size_t i = Hash(k) & mask_;
    for (;;) {
      Slot& s = slots_[i];
      if (s.accumulator < 0) {
        if (!insert) return -1;
        s.key = k;
        s.accumulator = count_++;
        return s.accumulator;
      }
      if (s.key.x == k.x && s.key.y == k.y && s.key.z == k.z) return s.accumulator;
      i = (i + 1) & mask_;
    }
  }

private:
  struct Key {
    uint32_t x = 0, y = 0, z = 0;
  };
  struct Slot {
    Key key;
    int accumulator = -1;
  };
  static uint32_t Bits(float f) {
    if (f == 0.0f) f = 0.0f;  // -0 keys as 0
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  static Key KeyOf(const Vec3f& p) { return {Bits(p.x), Bits(p.y), Bits(p.z)}; }
  static size_t Hash(const Key& k) {
    uint64_t h = (uint64_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(k.z) * 0x165667B19E3779F9ull);
    return size_t(h ^ (h >> 29));
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int count_ = 0;
};

}  // namespace

int TSurface::UpdateNormals(int smooth) {
  const int n = CountVertices();
  const int triangles = CountTriangles();
  if (n == 0 || triangles == 0 || !Sound()) return 0;

  // One accumulator per key: the position (smooth) or the vertex itself. keyOf holds
  // the accumulator of each vertex a triangle uses, -1 for the others.
  std::vector<int> keyOf(size_t(n), -1);
  std::vector<Vec3f> sums;
  PositionKeys positions(smooth != 0 ? n : 0);
  if (smooth == 0) sums.resize(size_t(n));
  for (int t = 0; t < triangles; ++t) {
    const int a = static_cast<int>(Index(int64_t(t) * 3)), b = static_cast<int>(Index(int64_t(t) * 3 + 1)),
              c = static_cast<int>(Index(int64_t(t) * 3 + 2));
    const Vec3f pa = Position(a), pb = Position(b), pc = Position(c);
    const Vec3f face = (pb - pa).Cross(pc - pb);  // not normalised: larger triangles weigh more
    for (int v : {a, b, c}) {
      int& k = keyOf[size_t(v)];
      if (k < 0) {
        if (smooth == 0) {
          k = v;
          sums[size_t(v)] = face;  // a new accumulator starts at the face
          continue;
        }
        k = positions.Find(Position(v), true);
        if (k == static_cast<int>(sums.size())) {
          sums.push_back(face);
          continue;
        }
      }
      sums[size_t(k)] = sums[size_t(k)] + face;
    }
  }
  for (Vec3f& sum : sums) sum = sum.Normalized();

  // Every vertex whose key was used takes its key's normal; in smooth mode that includes
  // vertices of no triangle that share a position with one.
  if (smooth != 0)
    for (int v = 0; v < n; ++v)
      if (keyOf[size_t(v)] < 0) keyOf[size_t(v)] = positions.Find(Position(v), false);
  if (!normalarray) {
    // Zero normals into a missing array change nothing, so the array is made only
    // when some normal is not zero.
    bool any = false;
    for (int v = 0; v < n && !any; ++v) any = keyOf[size_t(v)] >= 0 && sums[size_t(keyOf[size_t(v)])] != Vec3f{};
    if (!any) return 0;
    MakeArray(kRecordNormals, n);
  }
  normalarray->Unlock();
  if (normalarray->coordinates < 3 || normalarray->data->Size() < int64_t(n) * normalarray->ElementSize()) return 0;
  const int stride = normalarray->coordinates;
  float* out = reinterpret_cast<float*>(normalarray->data->Buf());
  for (int v = 0; v < n; ++v)
    if (keyOf[size_t(v)] >= 0) std::memcpy(out + int64_t(v) * stride, &sums[size_t(keyOf[size_t(v)])].x, 12);
  return 0;
}

int TSurface::UpdateTangentsAndBinormals() {
  if (!indicearray || !texcoordarray[0]) return 0;
  const int n = CountVertices();
  if (!tangentarray) MakeArray(kRecordTangents, n);
  if (!binormalarray) MakeArray(kRecordBinormals, n);
  for (TVertexArray* a : {tangentarray.get(), binormalarray.get()}) {
    a->Unlock();
    a->data->Resize(int64_t(n) * 12);
    a->Empty();
  }
  if (texcoordarray[0]->data->Size() / 8 != n) {
    AppLog("Mesh error in surface tangent/binormal calculation.", kLogWarning);
    return 0;
  }
  if (!Sound()) return 0;

  TVertexArray* tex = texcoordarray[0].get();
  // Two floats per vertex (the size check above holds for them); other layouts are read
  // component by component.
  const float* uv = tex->coordinates == 2 && tex->type_ == kGLFloat ? reinterpret_cast<const float*>(tex->data->Buf())
                                                                    : nullptr;
  auto texture = [&](int v, int c) { return uv ? uv[2 * v + c] : Component(tex, v, c); };
  float* tangents = reinterpret_cast<float*>(tangentarray->data->Buf());
  float* binormals = reinterpret_cast<float*>(binormalarray->data->Buf());
  std::vector<char> done(size_t(n), 0);
  int degenerate = 0;
  const int triangles = CountTriangles();
  for (int t = 0; t < triangles; ++t) {
    const int a = static_cast<int>(Index(int64_t(t) * 3)), b = static_cast<int>(Index(int64_t(t) * 3 + 1)),
              c = static_cast<int>(Index(int64_t(t) * 3 + 2));
    if (a == b || b == c || a == c) {
      ++degenerate;
      continue;
    }
    if (done[size_t(a)] && done[size_t(b)] && done[size_t(c)]) continue;
    const Vec3f pa = Position(a);
    const Vec3f e1 = Position(b) - pa, e2 = Position(c) - pa;
    const float sa = texture(a, 0), ta = texture(a, 1);
    const float ds1 = texture(b, 0) - sa, dt1 = texture(b, 1) - ta;
    const float ds2 = texture(c, 0) - sa, dt2 = texture(c, 1) - ta;
    const float d = ds1 * dt2 - ds2 * dt1;
    const float r = 1.0f / d;
    if (r == 0.0f || std::isnan(r)) continue;
    const float g = (d == 0.0f || r > 0.0f) ? 1.0f : -1.0f;  // a zero d counts as positive
    const Vec3f tangent = ((e1 * dt2 - e2 * dt1) * g).Normalized();
    const Vec3f binormal = ((e2 * ds1 - e1 * ds2) * g).Normalized();
    if (tangent == Vec3f{} || binormal == Vec3f{}) continue;
    for (int v : {a, b, c}) {
      if (done[size_t(v)]) continue;
      std::memcpy(tangents + int64_t(v) * 3, &tangent.x, 12);
      std::memcpy(binormals + int64_t(v) * 3, &binormal.x, 12);
      done[size_t(v)] = 1;
    }
  }
  if (degenerate > 0)
    AppLog(std::to_string(degenerate) + " mesh errors in surface tangent/binormal calculation.", kLogWarning);
  return 0;
}

}  // namespace gh
